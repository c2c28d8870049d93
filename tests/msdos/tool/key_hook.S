// The test tool's keyboard hook: when the program under test asks the BIOS
// for a key (int 16h AH=00h or 10h) and none is left, outside DOS, the text
// screen and the cursor are copied to the tool's buffers and the program is ended with
// errorlevel 254, so that a screen that waits for keys is seen as it waits.
        .code16
        .text
        .globl dostest_key_hook
dostest_key_hook:
        cmpb $0x00, %ah
        je 1f
        cmpb $0x10, %ah
        je 1f
        ljmpw *%cs:dostest_old_16
1:      pushw %ax
        pushw %bx
        pushw %ds
        movw $0x40, %ax
        movw %ax, %ds
        movw 0x1A, %ax
        cmpw 0x1C, %ax
        jne 2f                          // a key is there: the BIOS gives it
        ldsw %cs:dostest_indos, %bx
        cmpb $0, (%bx)
        jne 2f                          // inside DOS: no call can be made
        movw $0x40, %ax
        movw %ax, %ds
        movw 0x50, %bx                  // the cursor on page 0: column low, row high
        cld
        movw $0xB800, %ax
        movw %ax, %ds
        xorw %si, %si
        movw %cs:dostest_data, %ax
        movw %ax, %es
        movw %bx, %es:dostest_cursor
        movw $dostest_screen, %di
        movw $2000, %cx
        rep movsw
        movb $1, %es:dostest_screen_taken
        movw $0x4CFE, %ax
        int $0x21
2:      popw %ds
        popw %bx
        popw %ax
        ljmpw *%cs:dostest_old_16

        .balign 4
        .globl dostest_old_16, dostest_indos, dostest_data
dostest_old_16: .long 0
dostest_indos:  .long 0
dostest_data:   .word 0
        .section .note.GNU-stack,"",@progbits
