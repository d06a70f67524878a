; A minimal DOS program (MZ header, prints one line) put in front of
; archives to make self-extracting-style test files.
bits 16
org 0
    db 'MZ'
    dw total % 512           ; bytes on the last 512-byte page
    dw (total + 511) / 512   ; pages
    dw 0                     ; relocations
    dw 2                     ; header size in paragraphs (32 bytes)
    dw 0, 0xFFFF             ; minimum and maximum extra memory
    dw 0, 0x100              ; SS:SP
    dw 0                     ; checksum
    dw 0, 0                  ; CS:IP
    dw 0x1C, 0               ; relocation table, overlay
    times 32 - ($ - $$) db 0
code:
    push cs
    pop ds
    mov dx, msg - code
    mov ah, 9
    int 21h
    mov ax, 4C00h
    int 21h
msg: db 'Test stub', 13, 10, '$'
total equ $ - $$
