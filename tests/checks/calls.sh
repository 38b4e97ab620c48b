#!/bin/sh
# SPDX-License-Identifier: MIT
#
# calls.sh [-s] READER REFERENCE PROGRAM OBJECT...
#
# The program's own code calls what its line reader may call, and nothing
# else:
# - standard: the C and the C++ standard libraries alone;
# - posix: those and POSIX.1-2017, which macOS and the BSDs have, so that a
#   call found only on Linux fails it;
# - tee: the posix reader with Linux's tee(2) and pipe2(2) for pipes.
#
# Judged are the names that the objects the program is linked from leave
# undefined and, where the program is linked dynamically, the names it
# imports, which then include the C runtime's start-up. A name passes in
# the forms the C library gives it: fortified (__read_chk), with 64-bit
# offsets or times (lseek64, __select64), or as glibc's older stat calls.
# The C++ standard library is namespace std, and whatever its own inline
# code calls on this platform: the names that REFERENCE, an object that
# calls std::this_thread::sleep_for, leaves undefined. With -s (a
# sanitized build), the objects may call the sanitizers' runtime too, and
# the program is not judged, as it holds that runtime and what it calls.
# An object that cannot be read fails.
set -u
sanitizers=
if [ "${1:-}" = -s ]; then
  sanitizers=1
  shift
fi
reader=$1
reference=$2
program=$3
shift 3
if [ $# = 0 ]; then
  echo "no objects to look at"
  exit 1
fi

c_library='
remove rename tmpfile tmpnam fclose fflush fopen freopen setbuf setvbuf
fprintf fscanf printf scanf snprintf sprintf sscanf vfprintf vfscanf vprintf
vscanf vsnprintf vsprintf vsscanf fgetc fgets fputc fputs getc getchar putc
putchar puts ungetc fread fwrite fgetpos fseek fsetpos ftell rewind clearerr
feof ferror perror stdin stdout stderr
atof atoi atol atoll strtod strtof strtold strtol strtoll strtoul strtoull
rand srand aligned_alloc calloc free malloc realloc abort atexit
at_quick_exit exit _Exit getenv quick_exit system bsearch qsort abs labs
llabs div ldiv lldiv
memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll strncmp
strxfrm memchr strchr strcspn strpbrk strrchr strspn strstr strtok memset
strerror strlen
clock difftime mktime time timespec_get asctime ctime gmtime localtime
strftime signal raise setlocale localeconv thrd_sleep thrd_yield
'
# Where errno lives (glibc and musl, the BSDs and macOS, MinGW), and the
# stack protector's hooks, which the compiler calls.
c_hooks='__errno_location __error __errno _errno __stack_chk_fail
__stack_chk_guard'
posix='
access alarm chdir chown close confstr dup dup2 _exit execl execle execlp
execv execve execvp faccessat fchdir fchown fchownat fdatasync fexecve fork
fpathconf fsync ftruncate getcwd getegid geteuid getgid getgroups
gethostname getlogin getopt getpgid getpgrp getpid getppid getsid getuid
isatty lchown link linkat lseek pathconf pause pipe pread pwrite read
readlink readlinkat rmdir setegid seteuid setgid setpgid setsid setuid sleep
symlink symlinkat sysconf tcgetpgrp tcsetpgrp truncate ttyname ttyname_r
unlink unlinkat write
creat fcntl open openat posix_fadvise posix_fallocate
chmod fchmod fchmodat fstat fstatat futimens lstat mkdir mkdirat mkfifo
mknod stat umask utimensat
accept bind connect getpeername getsockname getsockopt listen recv recvfrom
recvmsg send sendmsg sendto setsockopt shutdown sockatmark socket socketpair
select pselect poll readv writev
kill killpg pthread_kill pthread_sigmask sigaction sigaddset sigdelset
sigemptyset sigfillset sigismember sigpending sigprocmask sigsuspend sigwait
clock_gettime clock_getres clock_nanosleep nanosleep tcgetattr tcsetattr
fdopen fileno getc_unlocked getchar_unlocked putc_unlocked
putchar_unlocked flockfile funlockfile getline getdelim dprintf strerror_r
strdup strndup mkstemp mkdtemp setenv unsetenv
'
# glibc's bounds check of FD_SET under _FORTIFY_SOURCE, and what its
# inlined getc_unlocked and putc_unlocked call.
posix_hooks='__fdelt_chk __uflow __overflow'
linux_tee='tee pipe2'
startup='__libc_start_main __cxa_finalize __gmon_start__
_ITM_deregisterTMCloneTable _ITM_registerTMCloneTable'

if ! reference_calls=$(nm -u "$reference" 2>&1); then
  echo "cannot read $reference: $reference_calls"
  exit 1
fi
reference_calls=$(echo "$reference_calls" | awk '{ print $NF }')
case $reader in
standard) allowed="$c_library $c_hooks" ;;
posix) allowed="$c_library $c_hooks $posix $posix_hooks" ;;
tee) allowed="$c_library $c_hooks $posix $posix_hooks $linux_tee" ;;
*)
  echo "no such reader: $reader"
  exit 1
  ;;
esac
allowed=" $(echo $allowed $reference_calls) "

# Whether a name, as the C library gives it, is allowed.
allowed() {
  name=${1%%@*}
  case "$allowed" in *" $name "*) return 0 ;; esac
  case $name in
  _ZSt* | _ZNSt* | _ZNKSt*) return 0 ;; # namespace std
  __asan_* | __ubsan_* | __sanitizer_* | __lsan_*) [ -n "$sanitizers" ] && return 0 ;;
  esac
  # The C library's other forms of one call.
  base=${name#__isoc99_}
  base=${base#__isoc23_}
  base=${base#__}
  base=${base%_chk}
  base=${base%_time64}
  base=${base%64}
  case $base in
  fxstat) base=fstat ;;
  xstat) base=stat ;;
  lxstat) base=lstat ;;
  fxstatat) base=fstatat ;;
  esac
  [ "$base" != "$name" ] && case "$allowed" in *" $base "*) return 0 ;; esac
  return 1
}

# A static program holds the C library's own calls too: only its objects
# tell what the program calls.
if ! headers=$(readelf -l -W "$program" 2>&1); then
  echo "cannot read $program: $headers"
  exit 1
fi
if [ -z "$sanitizers" ]; then
  case $headers in
  *'Requesting program interpreter'*) set -- "$@" "$program" ;;
  esac
fi
# What the objects call of one another is the program's own.
own=" $(for object; do nm --defined-only "$object" 2>/dev/null; done |
  awk 'NF == 3 { print $3 }' | tr '\n' ' ') "
failed=0
for file; do
  if [ "$file" = "$program" ]; then
    permitted=" $(echo $startup) $own"
    calls=$(nm -D -u "$file" 2>&1)
  else
    permitted=$own
    calls=$(nm -u "$file" 2>&1)
  fi || {
    echo "cannot read $file: $calls"
    failed=1
    continue
  }
  found=
  for name in $(echo "$calls" | awk '$1 == "U" || $1 == "w" { print $2 }'); do
    case $permitted in *" ${name%%@*} "*) continue ;; esac
    allowed "$name" || found="$found $name"
  done
  if [ -n "$found" ]; then
    echo "$(basename "$file") calls what the $reader reader may not:$found"
    failed=1
  fi
done
[ $failed = 0 ] && echo "calls only what the $reader reader may: $*"
exit $failed
