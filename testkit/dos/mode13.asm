; MODE13.COM: sets mode 13h and fills the screen with colour 1, made magenta (FF00FFh) through
; the DAC, with a white frame one pixel inside the edges; waits for a key, sets text mode 3
; again and ends.
        org 100h

        mov ax, 0013h
        int 10h

        mov dx, 3C8h            ; DAC entry 1: 63, 0, 63
        mov al, 1
        out dx, al
        inc dx
        mov al, 63
        out dx, al
        xor al, al
        out dx, al
        mov al, 63
        out dx, al

        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov al, 1               ; the whole screen colour 1
        mov cx, 320 * 200
        cld
        rep stosb

        mov al, 15              ; rows 1 and 198, columns 1 and 318 white
        mov di, 320 + 1
        mov cx, 318
        rep stosb
        mov di, 198 * 320 + 1
        mov cx, 318
        rep stosb
        mov di, 320 + 1
        mov cx, 198
side:   mov byte [es:di], al
        mov byte [es:di + 317], al
        add di, 320
        loop side

        xor ah, ah              ; a key
        int 16h

        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h
