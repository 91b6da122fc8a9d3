; A small Z80 program: prints a message through a ROM output routine.
        org 0000h
start:  di
        ld sp, 4000h
        ld hl, message
next:   ld a, (hl)
        or a
        jr z, done
        call output
        inc hl
        jr next
done:   halt
        jr done
output: out (0), a
        ret
message:
        db "M1L2RM READY", 0dh, 0ah, 0
        ds 20h, 0ffh
table:  dw start, next, done, output, message
