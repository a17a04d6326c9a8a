// Preloaded into the programs of a ThreadSanitizer build (PLICORA_SANITIZE=thread).
//
// QProcess (Qt 6.4) starts each program through clone() with CLONE_VM |
// CLONE_VFORK: the child runs in its parent's memory until it execs. The
// sanitizer's clone() hook takes every clone for a fork and runs its
// after-fork bookkeeping in that child, that is in the parent's memory: the
// parent then counts as a forked child (its next thread start is refused)
// and loses what it knew of its other threads, which shows as races that
// are none. A child that shares its parent's memory is no fork, so it goes
// to the C library's clone without the hook; every other clone keeps it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

extern int __clone(int (*fn)(void *), void *stack, int flags, void *arg, ...);

typedef int (*CloneFunction)(int (*fn)(void *), void *stack, int flags, void *arg, ...);

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    if (flags & CLONE_VM)
        return __clone(fn, stack, flags, arg, parentTid, tls, childTid);
    static CloneFunction hooked;
    if (!hooked)
        hooked = (CloneFunction)dlsym(RTLD_NEXT, "clone");
    return hooked(fn, stack, flags, arg, parentTid, tls, childTid);
}
