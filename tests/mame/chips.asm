; A ROM of three 4 KiB chips that runs only with each chip in its place:
; each chip leaves its own mark in RAM, writes a word to the screen, and
; goes on in the next chip.
        org 0000h
        di
        ld sp, 4200h
        ld a, 11h
        ld (4000h), a
        ld hl, word_a
        ld de, 3C00h
        call 1100h
        jp 1000h
word_a: db "ROMBLK", 0

        org 1000h
        ld a, 22h
        ld (4001h), a
        jp 2000h

        org 1100h
; Copies the text at HL, up to its 0, to DE.
copy:   ld a, (hl)
        or a
        ret z
        ld (de), a
        inc hl
        inc de
        jr copy

        org 2000h
        ld a, 33h
        ld (4002h), a
        ld hl, word_c
        ld de, 3C06h
        call 1100h
stop:   jr stop
word_c: db " RUNS", 0

        org 2FFFh
        db 0
