// Service entry points: one jump thunk per slot of the host service table. A thunk pushes
// nothing on the common path, so registers, the Win64 shadow space and stack arguments
// reach the host function exactly as the caller left them, and it returns straight to the
// caller. Before jumping it checks that the slot is set (a zero slot is a fatal error that
// names it) and, when the calling thread holds unwritten standard output, writes it out
// first, so the library's lines come before anything the host prints.
// The same source assembles for ELF (System V ABI) and PE/COFF (Microsoft x64 ABI).

#ifdef _WIN32
#define FUNCTION(name) .globl name; .def name; .scl 2; .type 32; .endef; name:
#define LOCAL_FUNCTION(name) .def name; .scl 3; .type 32; .endef; name:
#define END(name)
#define HIDDEN(name)
#define FIRST_ARG_32 %ecx
#else
#define FUNCTION(name) .globl name; .hidden name; .type name, @function; name:
#define LOCAL_FUNCTION(name) .type name, @function; name:
#define END(name) .size name, . - name;
#define HIDDEN(name) .hidden name
#define FIRST_ARG_32 %edi
#endif

    .text
    HIDDEN(zeluser_service_table)
#ifdef _WIN32
    HIDDEN(zeluser_stdout_pending)
#endif
    HIDDEN(zeluser_flush_thread_output)
    HIDDEN(zeluser_write_read_record)
    HIDDEN(zeluser_service_missing)

// Unwind data, so that a debugger, a profiler or a crash report can walk the stack from
// inside a thunk and from the functions the flush path calls: CFI on ELF, the .seh_*
// directives (.pdata/.xdata) on COFF, which Win64 requires of a function that calls out.
// A jump thunk keeps the caller's frame as it is; only the pushes of CALL_SAVED_THEN_JUMP
// move the frame, and each says so.
#ifdef _WIN32
#define PROC_BEGIN(name) .seh_proc name
#define PROC_END .seh_endproc
#define PUSH(reg) pushq reg; .seh_pushreg reg
#define ALLOCATE(bytes) subq $bytes, %rsp; .seh_stackalloc bytes
#define END_PROLOGUE .seh_endprologue
#define POP(reg) popq reg
#define RELEASE(bytes) addq $bytes, %rsp
#else
#define PROC_BEGIN(name) .cfi_startproc
#define PROC_END .cfi_endproc
#define PUSH(reg) pushq reg; .cfi_adjust_cfa_offset 8
#define ALLOCATE(bytes) subq $bytes, %rsp; .cfi_adjust_cfa_offset bytes
#define END_PROLOGUE
#define POP(reg) popq reg; .cfi_adjust_cfa_offset -8
#define RELEASE(bytes) addq $bytes, %rsp; .cfi_adjust_cfa_offset -bytes
#endif

// Calls `fn` with every argument register saved, then jumps to the host function in %r11.
#ifdef _WIN32
#define CALL_SAVED_THEN_JUMP(fn)                                          \
    PUSH(%rcx); PUSH(%rdx); PUSH(%r8); PUSH(%r9); PUSH(%r11); PUSH(%rax); \
    ALLOCATE(104);                                                        \
    END_PROLOGUE;                                                         \
    movaps %xmm0, 32(%rsp); movaps %xmm1, 48(%rsp);                       \
    movaps %xmm2, 64(%rsp); movaps %xmm3, 80(%rsp);                       \
    call fn;                                                              \
    movaps 32(%rsp), %xmm0; movaps 48(%rsp), %xmm1;                       \
    movaps 64(%rsp), %xmm2; movaps 80(%rsp), %xmm3;                       \
    RELEASE(104);                                                         \
    POP(%rax); POP(%r11); POP(%r9); POP(%r8); POP(%rdx); POP(%rcx);       \
    jmp *%r11
#else
#define CALL_SAVED_THEN_JUMP(fn)                                          \
    PUSH(%rdi); PUSH(%rsi); PUSH(%rdx); PUSH(%rcx);                       \
    PUSH(%r8); PUSH(%r9); PUSH(%rax); PUSH(%r11);                         \
    ALLOCATE(136);                                                        \
    movaps %xmm0, 0(%rsp); movaps %xmm1, 16(%rsp);                        \
    movaps %xmm2, 32(%rsp); movaps %xmm3, 48(%rsp);                       \
    movaps %xmm4, 64(%rsp); movaps %xmm5, 80(%rsp);                       \
    movaps %xmm6, 96(%rsp); movaps %xmm7, 112(%rsp);                      \
    call fn;                                                              \
    movaps 0(%rsp), %xmm0; movaps 16(%rsp), %xmm1;                        \
    movaps 32(%rsp), %xmm2; movaps 48(%rsp), %xmm3;                       \
    movaps 64(%rsp), %xmm4; movaps 80(%rsp), %xmm5;                       \
    movaps 96(%rsp), %xmm6; movaps 112(%rsp), %xmm7;                      \
    RELEASE(136);                                                         \
    POP(%r11); POP(%rax); POP(%r9); POP(%r8);                             \
    POP(%rcx); POP(%rdx); POP(%rsi); POP(%rdi);                           \
    jmp *%r11
#endif

// Loads the slot into %r11 (not an argument register in either ABI; %rax carries the
// vector register count of System V variadic calls and must pass untouched).
#define LOAD_SLOT(slot)                                   \
    movq zeluser_service_table + 8 * slot(%rip), %r11;    \
    testq %r11, %r11;                                     \
    jnz 1f;                                               \
    movl $slot, FIRST_ARG_32;                             \
    jmp zeluser_service_missing;                          \
1:

// Whether the calling thread holds output. ELF: its own held_output.size (offset 8), or
// output held by a routine's runtime of its own (foreign_pending, offset 28), by
// %fs-relative loads through the initial-exec TLS offset, in %r10 (scratch in both ABIs, no
// argument of a C call). Windows, where thread locals need a call: the count of threads
// that hold output; a thread that holds none then takes the flush path for nothing.
#ifdef _WIN32
#define JUMP_UNLESS_HOLDING                               \
    cmpl $0, zeluser_stdout_pending(%rip);                \
    jne zeluser_thunk_flush_then_jump;                    \
    jmp *%r11
#else
#define JUMP_UNLESS_HOLDING                               \
    movq zeluser_held_output@gottpoff(%rip), %r10;        \
    cmpq $0, %fs:8(%r10);                                 \
    jne zeluser_thunk_flush_then_jump;                    \
    cmpl $0, %fs:28(%r10);                                \
    jne zeluser_thunk_flush_then_jump;                    \
    jmp *%r11
#endif

#define THUNK_BODY(slot)                                  \
    LOAD_SLOT(slot)                                       \
    JUMP_UNLESS_HOLDING

// A jump thunk has an empty prologue: the caller's frame stays as it is.
#define JUMP_THUNK(name, slot) PROC_BEGIN(name); END_PROLOGUE; THUNK_BODY(slot); PROC_END

#define ZELUSER_SERVICE2(slot, name, name2, result, params) \
    .p2align 4; FUNCTION(name2) FUNCTION(name) JUMP_THUNK(name, slot); END(name) END(name2)
#define ZELUSER_SERVICE1(slot, name, result, params) \
    .p2align 4; FUNCTION(name) JUMP_THUNK(name, slot); END(name)
#define ZELUSER_SERVICE_READ(slot, name, result, params)                             \
    .p2align 4; FUNCTION(name) PROC_BEGIN(name);                                     \
    LOAD_SLOT(slot) CALL_SAVED_THEN_JUMP(zeluser_write_read_record); PROC_END; END(name)

    .p2align 4
LOCAL_FUNCTION(zeluser_thunk_flush_then_jump)
    PROC_BEGIN(zeluser_thunk_flush_then_jump)
    CALL_SAVED_THEN_JUMP(zeluser_flush_thread_output)
    PROC_END
    END(zeluser_thunk_flush_then_jump)

#include "zeluser/service_list.def"

#ifndef _WIN32
    .section .note.GNU-stack, "", @progbits
#endif
