// The entry point of a DOS program (real mode, small model: the code in one
// segment, data, heap and stack in the next, DS = ES = SS). DOS starts it
// at CS:IP with SS:SP from the MZ header (src/dos/dos.ld) and DS = ES = the
// program segment prefix.
        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        movw    %ds, %bx                // the program segment prefix
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        // The compiled code takes ESP for SP: its high half must be 0.
        movl    $__stack_top, %esp
        movw    %bx, dos_psp_segment
        // DOS leaves the memory past the file's image as it was: zero .bss.
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   dos_take_arguments  // argc and argv from the command line
        movl    dos_argc, %eax          // main(argc, argv), as -mregparm=3 passes them
        movl    $dos_argv, %edx
        calll   main
        movb    $0x4c, %ah              // end the program, AL the exit code
        int     $0x21
