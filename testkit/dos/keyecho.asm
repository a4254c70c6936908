; KEYECHO.COM: asks for a key, prints the character it gives and writes it into KEY.TXT.
        org 100h

        mov ah, 09h
        mov dx, ask
        int 21h

        xor ah, ah              ; the key: AL its character
        int 16h
        mov [key], al

        mov ah, 02h
        mov dl, al
        int 21h
        mov ah, 09h
        mov dx, crlf
        int 21h

        mov ah, 3Ch             ; KEY.TXT holds the one character
        xor cx, cx
        mov dx, name
        int 21h
        jc done
        mov bx, ax
        mov ah, 40h
        mov cx, 1
        mov dx, key
        int 21h
        mov ah, 3Eh
        int 21h

done:   mov ax, 4C00h
        int 21h

ask     db 'Press a key: $'
crlf    db 13, 10, '$'
name    db 'KEY.TXT', 0
key     db 0
