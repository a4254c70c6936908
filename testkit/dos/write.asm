; WRITE.COM: writes its command tail (the arguments as DOS passed them) into OUT.TXT through
; INT 21h, one line ended by CR LF, and ends with status 7.
        org 100h

        mov ah, 3Ch             ; create OUT.TXT
        xor cx, cx
        mov dx, name
        int 21h
        jc failed
        mov bx, ax

        mov ah, 40h             ; the tail: its length at 80h, its bytes from 81h
        xor ch, ch
        mov cl, [80h]
        mov dx, 81h
        int 21h
        jc failed

        mov ah, 40h
        mov cx, 2
        mov dx, crlf
        int 21h
        jc failed

        mov ah, 3Eh             ; close
        int 21h

        mov ax, 4C07h
        int 21h

failed: mov ax, 4C01h
        int 21h

name    db 'OUT.TXT', 0
crlf    db 13, 10
