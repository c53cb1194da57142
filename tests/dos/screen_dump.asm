; SCREEN.COM: writes what the DOS console shows to SCREEN.BIN in the
; current directory, for dos_console_test. Assembled at test time with
; nasm -f bin.
;
; SCREEN.BIN is 4002 bytes: the 80x25 text screen of video page 0 as it
; lies in memory from B800:0000, row by row, a character byte and an
; attribute byte per cell (4000 bytes), then the cursor's column and row
; on page 0, counted from 0, as the BIOS keeps them at 0040:0050.

        org     100h

        mov     ah, 3Ch                 ; create the file
        xor     cx, cx                  ; normal attributes
        mov     dx, file_name
        int     21h
        jc      done
        mov     bx, ax                  ; the handle, for the writes below

        push    ds
        mov     ax, 0B800h              ; the colour text screen
        mov     ds, ax
        xor     dx, dx
        mov     cx, 4000
        mov     ah, 40h                 ; write
        int     21h
        mov     ax, 40h                 ; the BIOS data area
        mov     ds, ax
        mov     dx, 50h                 ; cursor of page 0: column, row
        mov     cx, 2
        mov     ah, 40h
        int     21h
        pop     ds

        mov     ah, 3Eh                 ; close
        int     21h
done:   mov     ax, 4C00h
        int     21h

file_name:
        db      "SCREEN.BIN", 0
