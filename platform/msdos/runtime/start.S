// Entry of an MS-DOS program and the few pieces that must be machine code:
// the call that runs a child (DOS keeps no register but CS:IP across it) and
// the Ctrl-C and Ctrl-Break vectors. The C++ code runs with DS = ES = SS, the
// data segment, and 32-bit registers whose upper halves address nothing.
        .code16gcc

        .section .text.start,"ax",@progbits
        .globl _start
_start:
        cli
        movw %ss, %ax
        movw %ax, %ds
        movw %es, %bx                   // DOS starts a program with ES = its PSP
        movw %ax, %es
        movl $stack_top, %esp
        sti
        cld
        movl $before_child_load, %esi   // up to the top, before the data after them is cleared
        movl $before_child_start, %edi
        movl $before_child_size, %ecx
        rep movsb
        movl $bss_start, %edi
        movl $bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb
        xorl %ebp, %ebp
        movw %bx, msdos_psp_segment
        movw %ds, %cs:data_segment
        calll msdos_main
        hlt

// int msdos_exec(const char* path, void* parameter_block): EXEC (AX=4B00h);
// 0 when the child ran, otherwise minus the DOS error code.
        .text
        .globl msdos_exec
msdos_exec:
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 20(%esp), %edx
        movl 24(%esp), %ebx
        pushw %ds
        pushw %es
        movl %esp, %cs:saved_esp
        movw $0x4B00, %ax
        int $0x21
        cli
        movw %cs:data_segment, %bx
        movw %bx, %ss
        movl %cs:saved_esp, %esp
        sti
        popw %es
        popw %ds
        cld
        jc 1f
        xorl %eax, %eax
        jmp 2f
1:      movzwl %ax, %eax
        negl %eax
2:      popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        retl

// The Ctrl-C exit (int 23h) while the program's break handler is set: the
// handler runs on a stack of its own in the data segment (a break during a
// child comes on the child's stack); non-zero goes on, zero ends the program.
        .globl msdos_int23_handler
msdos_int23_handler:
        .code16
        pushal
        pushw %ds
        pushw %es
        movw %ss, %cs:break_ss
        movl %esp, %cs:break_esp
        movw %cs:data_segment, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        movl $msdos_break_stack_top, %esp
        cld
        .code16gcc
        calll msdos_call_break_handler
        .code16
        movw %cs:break_ss, %ss
        movl %cs:break_esp, %esp
        popw %es
        popw %ds
        testl %eax, %eax
        popal
        jz 3f
        iretw
3:      stc
        lretw

// While the keyboard hook is in: Ctrl-C and Ctrl-Break are no breaks at all.
        .globl msdos_ignore_break
msdos_ignore_break:
        iretw
        .code16gcc

        .balign 4
saved_esp:      .long 0
break_esp:      .long 0
break_ss:       .word 0
data_segment:   .word 0

// The stack the Ctrl-C exit runs its handler on.
        .section .bss.break_stack,"aw",@nobits
        .balign 4
        .space 512
        .globl msdos_break_stack_top
msdos_break_stack_top:

        .section .note.GNU-stack,"",@progbits
