; The smallest DOS program that exits at once: the stand-in for the program
; part of a self-extracting archive. nasm -f bin -o sfxstub.bin sfxstub.asm
        org 0
header:
        db 'MZ'
        dw 0                        ; bytes in the last page: 0 = a whole page
        dw 1                        ; pages: the 512 bytes below
        dw 0                        ; relocations
        dw 2                        ; header size in paragraphs (32 bytes)
        dw 0, 0xFFFF                ; minimum, maximum extra paragraphs
        dw 0, 0x100                 ; SS, SP
        dw 0                        ; checksum
        dw 0, 0                     ; IP, CS
        dw 28                       ; relocation table offset
        dw 0                        ; overlay
        times 32 - ($ - header) db 0
code:
        mov ax, 0x4C00
        int 0x21
        db 'Stand-in for the program part of a self-extracting archive.', 13, 10
        times 512 - ($ - header) db 0
