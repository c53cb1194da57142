// The entry point of a DOS program (real mode, small model: the code in one
// segment, data, heap and stack in the next, DS = ES = SS). DOS starts it
// at CS:IP with SS:SP from the MZ header (src/dos/dos.ld) and DS = ES = the
// program segment prefix, with at least the memory the start needs: the
// start takes the whole data segment, or ends with "Out of memory" and
// errorlevel 1, which an event batch sees (DOS itself, refusing to load a
// program, leaves the errorlevel as it was). A program larger than one
// code segment has a second and a third (src/dos/split-code.sh), one after
// another.
        .code16
#include "far_call.inc"
        .section .text.start, "ax"
        .globl  _start
_start:
        movw    %ds, %bx                // the program segment prefix
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        // The compiled code takes ESP for SP: its high half must be 0.
        movl    $__start_stack_top, %esp
        // DOS leaves the memory past the file's image as it was: zero .bss.
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, dos_psp_segment
        // The program's memory, from its prefix to the data segment's end.
        movw    %ds, %ax
        subw    %bx, %ax
        addw    $__data_paragraphs, %ax
        movw    %bx, %es
        movw    %ax, %bx
        movb    $0x4a, %ah
        int     $0x21
        movw    %ds, %ax
        movw    %ax, %es
        jnc     1f
        calll   dos_end_out_of_memory
1:      movl    $__stack_top, %esp
        // A critical error (a drive not ready, a sharing or lock violation)
        // fails the DOS call instead of asking "Abort, Retry, Fail?" at the
        // console, where nobody answers an event batch. DOS puts the
        // caller's handler back when the program ends.
        movw    $0x2524, %ax
        movw    $dos_critical_error, %dx
        pushw   %ds
        pushw   %cs
        popw    %ds
        int     $0x21
        popw    %ds
        // The code segments, one after another, and their entries.
        movw    %cs, %ax
        movw    %ax, dos_segment_a
        movw    %ax, dos_enter_a + 4
        addw    $__code_a_paragraphs, %ax
        movw    %ax, dos_segment_b
        movw    %ax, dos_enter_b + 4
        addw    $__code_b_paragraphs, %ax
        movw    %ax, dos_segment_c
        movw    %ax, dos_enter_c + 4
        calll   dos_take_arguments  // argc and argv from the command line
        movl    dos_argc, %eax          // main(argc, argv), as -mregparm=3 passes them
        movl    $dos_argv, %edx
        calll   main
        movb    $0x4c, %ah              // end the program, AL the exit code
        int     $0x21

dos_critical_error:
        movb    $3, %al                 // fail the call (DOS 3.0 and later)
        iret

        // The entry of calls from the other code segments into this one.
        .text
        far_call_entry dos_far_call_a

        .data
        .balign 4
        .globl  dos_enter_a, dos_enter_b, dos_enter_c
        .globl  dos_segment_a, dos_segment_b, dos_segment_c
        .globl  dos_far_sp, dos_far_ebx, dos_far_target
        .weak   dos_far_call_b, dos_far_call_c
dos_enter_a:    .long   dos_far_call_a
                .word   0
                .balign 4
dos_enter_b:    .long   dos_far_call_b
                .word   0
                .balign 4
dos_enter_c:    .long   dos_far_call_c
                .word   0
                .balign 4
dos_segment_a:  .long   0
dos_segment_b:  .long   0
dos_segment_c:  .long   0
dos_far_sp:     .long   dos_far_stack
dos_far_ebx:    .long   0
dos_far_target: .long   0

        // The callers' segments and return offsets, for each far call under way.
        .bss
        .balign 4
dos_far_stack:  .space  512

        .section .note.GNU-stack, "", @progbits
