// A stand-in for the kernel's real-time clock and the host's clock, preloaded into yearkeep by
// the tests; the machine's own clock and date are never read for the run's values, and never
// set, whatever the test asks.
//
//   YK_FAKE_RTC_DEVICE      the device path that is served; it need not (and should not) exist
//   YK_FAKE_RTC_TIME        what RTC_RD_TIME gives: "YYYY-MM-DD hh:mm:ss", checked as the kernel
//                           checks a reading (an impossible time is EINVAL), or an error name
//   YK_FAKE_RTC_OPEN_ERROR  an error name for the open of the device
//   YK_FAKE_RTC_SET_ERROR   an error name for RTC_SET_TIME
//   YK_FAKE_NOW             the host's time as seconds since 1970 (CLOCK_REALTIME)
//   YK_FAKE_CLOCK_SET_ERROR an error name for clock_settime
//   YK_FAKE_TERM_AFTER_CLOCK_SET  when set, a clock_settime that succeeds sends the process
//                           SIGTERM, as a request to stop at that moment would
//   YK_FAKE_RTC_DRIVER      the driver name that the device's /sys/dev/char/.../name gives
//                           ("rtc_cmos 00:05" for a PC's CMOS clock); not served when not set
//   YK_FAKE_IOPERM_ERROR    an error name for ioperm, EPERM when not set: the ports of the
//                           machine's own clock chip are never reached
//   YK_FAKE_CHECK_PRIVILEGE when set, the clock writes are refused as the kernel refuses them
//                           to a process without CAP_SYS_TIME (EACCES, EPERM)
//   YK_FAKE_SYNCHRONIZED    when set, adjtimex's read (modes 0) reports the clock synchronized;
//                           otherwise unsynchronized (TIME_ERROR, STA_UNSYNC)
//   YK_FAKE_LOG             a file that gets one line per clock write: "rtc-set YYYY-MM-DD
//                           hh:mm:ss", "clock_settime SECONDS NANOSECONDS", "settimeofday",
//                           "adjtimex", "clock_adjtime", and one per "ioperm" request
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/timex.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// A 32-bit target built with a 64-bit time_t and off_t, as the command is, reaches the C
// library's 64-bit entry points: the headers lead open to open64 and clock_gettime to
// __clock_gettime64, so the definitions below take those names, and a call passed on must find
// the next definition under the same name (the plain one takes the narrow types).
#ifdef __USE_TIME_BITS64
#define YK_NAME_OF_TIME_CALL(plain, wide) wide
#else
#define YK_NAME_OF_TIME_CALL(plain, wide) plain
#endif

namespace {

int fakeDescriptor = -1;
bool clockWritten = false;
rtc_time writtenClock{};
bool nowSet = false;
timespec setNow{};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

// The library's own opens go straight to the next open, found once.
int realOpen(const char* path, int flags, mode_t mode = 0) {
    static OpenFunction found = nullptr;
    if (found == nullptr) {
        found = next<OpenFunction>("open");
    }
    return found(path, flags, mode);
}

int errorNamed(const char* name) {
    struct Named {
        const char* name;
        int error;
    };
    constexpr Named kErrors[] = {
        {"EACCES", EACCES}, {"EPERM", EPERM},         {"EIO", EIO},       {"EINVAL", EINVAL},
        {"ENOENT", ENOENT}, {"EBUSY", EBUSY},         {"ENOTTY", ENOTTY}, {"ENODEV", ENODEV},
        {"ERANGE", ERANGE}, {"ETIMEDOUT", ETIMEDOUT}, {"ENOSYS", ENOSYS},
    };
    for (const Named& named : kErrors) {
        if (std::strcmp(name, named.name) == 0) {
            return named.error;
        }
    }
    return EIO;
}

// The error the variable names, 0 when it is not set.
int errorFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr || *value == '\0' ? 0 : errorNamed(value);
}

bool isFakeDevice(const char* path) {
    const char* device = std::getenv("YK_FAKE_RTC_DEVICE");
    return device != nullptr && path != nullptr && std::strcmp(device, path) == 0;
}

void log(const char* line) {
    const char* path = std::getenv("YK_FAKE_LOG");
    if (path == nullptr) {
        return;
    }
    const int descriptor = realOpen(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return;
    }
    const ssize_t ignored = write(descriptor, line, std::strlen(line));
    (void)ignored;
    close(descriptor);
}

int monthDays(int month, int year) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

// As the kernel checks a clock's time before it hands it over or takes it.
bool isValidClockTime(const rtc_time& time) {
    return time.tm_year >= 70 && time.tm_year <= INT_MAX - 1900 &&
           static_cast<unsigned>(time.tm_mon) < 12 && time.tm_mday >= 1 &&
           time.tm_mday <= monthDays(time.tm_mon, time.tm_year + 1900) &&
           static_cast<unsigned>(time.tm_hour) < 24 && static_cast<unsigned>(time.tm_min) < 60 &&
           static_cast<unsigned>(time.tm_sec) < 60;
}

int readClock(rtc_time* time) {
    if (clockWritten) {
        *time = writtenClock;
        return 0;
    }
    const char* value = std::getenv("YK_FAKE_RTC_TIME");
    if (value == nullptr) {
        return EIO;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (std::sscanf(value, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) !=
        6) {
        return errorNamed(value);
    }
    rtc_time reading{};
    reading.tm_year = year - 1900;
    reading.tm_mon = month - 1;
    reading.tm_mday = day;
    reading.tm_hour = hour;
    reading.tm_min = minute;
    reading.tm_sec = second;
    if (!isValidClockTime(reading)) {
        return EINVAL;
    }
    *time = reading;
    return 0;
}

// Whether the test asks for the kernel's privilege check and the process would fail it.
bool refusedForPrivilege() {
    const char* check = std::getenv("YK_FAKE_CHECK_PRIVILEGE");
    if (check == nullptr || *check == '\0') {
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return true;
    }
    return (data[CAP_SYS_TIME / 32].effective & (1u << (CAP_SYS_TIME % 32))) == 0;
}

int setClock(const rtc_time* time) {
    if (refusedForPrivilege()) {
        return EACCES;
    }
    if (const int error = errorFromEnvironment("YK_FAKE_RTC_SET_ERROR")) {
        return error;
    }
    if (!isValidClockTime(*time)) {
        return EINVAL;
    }
    char line[96];
    std::snprintf(line, sizeof line, "rtc-set %04d-%02d-%02d %02d:%02d:%02d\n",
                  time->tm_year + 1900, time->tm_mon + 1, time->tm_mday, time->tm_hour,
                  time->tm_min, time->tm_sec);
    log(line);
    writtenClock = *time;
    clockWritten = true;
    return 0;
}

int openFake() {
    if (const int error = errorFromEnvironment("YK_FAKE_RTC_OPEN_ERROR")) {
        errno = error;
        return -1;
    }
    fakeDescriptor = realOpen("/dev/null", O_RDONLY | O_CLOEXEC);
    return fakeDescriptor;
}

bool fakeNow(timespec* now) {
    if (nowSet) {
        *now = setNow;
        return true;
    }
    const char* value = std::getenv("YK_FAKE_NOW");
    if (value == nullptr || *value == '\0') {
        return false;
    }
    now->tv_sec = static_cast<time_t>(std::strtoll(value, nullptr, 10));
    now->tv_nsec = 0;
    return true;
}

// The sysfs name of the served device's driver, as a file of its own in memory.
bool isDriverNameFile(const char* path) {
    constexpr const char kFolder[] = "/sys/dev/char/";
    const char* driver = std::getenv("YK_FAKE_RTC_DRIVER");
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    return driver != nullptr && length > 5 &&
           std::strncmp(path, kFolder, sizeof kFolder - 1) == 0 &&
           std::strcmp(path + length - 5, "/name") == 0;
}

int openDriverName() {
    const char* driver = std::getenv("YK_FAKE_RTC_DRIVER");
    const int descriptor = memfd_create("rtc-driver-name", MFD_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    const ssize_t ignored = write(descriptor, driver, std::strlen(driver));
    (void)ignored;
    lseek(descriptor, 0, SEEK_SET);
    return descriptor;
}

// The files that the stand-in serves itself, in place of the path's own: the clock device and
// its driver's name.
bool isStandIn(const char* path) {
    return isFakeDevice(path) || isDriverNameFile(path);
}

int openStandIn(const char* path) {
    return isFakeDevice(path) ? openFake() : openDriverName();
}

int realOpenWithMode(const char* name, const char* path, int flags, va_list arguments) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        mode = static_cast<mode_t>(va_arg(arguments, int));
    }
    return next<OpenFunction>(name)(path, flags, mode);
}

int realOpenAtWithMode(const char* name, int folder, const char* path, int flags,
                       va_list arguments) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        mode = static_cast<mode_t>(va_arg(arguments, int));
    }
    using OpenAtFunction = int (*)(int, const char*, int, ...);
    return next<OpenAtFunction>(name)(folder, path, flags, mode);
}

}  // namespace

extern "C" {

// Where the headers lead open, openat and __open_2 to their 64-bit names, those names'
// definitions serve both.
#ifndef __USE_FILE_OFFSET64
int open(const char* path, int flags, ...) {
    if (isStandIn(path)) {
        return openStandIn(path);
    }
    va_list arguments;
    va_start(arguments, flags);
    const int result = realOpenWithMode("open", path, flags, arguments);
    va_end(arguments);
    return result;
}

int __open_2(const char* path, int flags) {
    if (isFakeDevice(path)) {
        return openFake();
    }
    return next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int openat(int folder, const char* path, int flags, ...) {
    if (isStandIn(path)) {
        return openStandIn(path);
    }
    va_list arguments;
    va_start(arguments, flags);
    const int result = realOpenAtWithMode("openat", folder, path, flags, arguments);
    va_end(arguments);
    return result;
}
#endif

int open64(const char* path, int flags, ...) {
    if (isStandIn(path)) {
        return openStandIn(path);
    }
    va_list arguments;
    va_start(arguments, flags);
    const int result = realOpenWithMode("open64", path, flags, arguments);
    va_end(arguments);
    return result;
}

int __open64_2(const char* path, int flags) {
    if (isFakeDevice(path)) {
        return openFake();
    }
    return next<int (*)(const char*, int)>("__open64_2")(path, flags);
}

int openat64(int folder, const char* path, int flags, ...) {
    if (isStandIn(path)) {
        return openStandIn(path);
    }
    va_list arguments;
    va_start(arguments, flags);
    const int result = realOpenAtWithMode("openat64", folder, path, flags, arguments);
    va_end(arguments);
    return result;
}

int close(int descriptor) {
    if (descriptor == fakeDescriptor) {
        fakeDescriptor = -1;
    }
    return next<int (*)(int)>("close")(descriptor);
}

int ioctl(int descriptor, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (descriptor < 0 || descriptor != fakeDescriptor) {
        return next<int (*)(int, unsigned long, void*)>(
            YK_NAME_OF_TIME_CALL("ioctl", "__ioctl_time64"))(descriptor, request, argument);
    }
    int error = ENOTTY;
    if (request == RTC_RD_TIME) {
        error = readClock(static_cast<rtc_time*>(argument));
    } else if (request == RTC_SET_TIME) {
        error = setClock(static_cast<const rtc_time*>(argument));
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int clock_gettime(clockid_t clock, timespec* now) noexcept {
    if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && fakeNow(now)) {
        return 0;
    }
    return next<int (*)(clockid_t, timespec*)>(
        YK_NAME_OF_TIME_CALL("clock_gettime", "__clock_gettime64"))(clock, now);
}

// Never passed on: a test must not reach the machine's own clock chip.
int ioperm(unsigned long, unsigned long, int) noexcept {
    log("ioperm\n");
    const int error = errorFromEnvironment("YK_FAKE_IOPERM_ERROR");
    errno = error != 0 ? error : EPERM;
    return -1;
}

// Never passed on: a test must not change the machine's clock.
int clock_settime(clockid_t clock, const timespec* time) noexcept {
    char line[96];
    std::snprintf(line, sizeof line, "clock_settime %lld %ld\n",
                  static_cast<long long>(time->tv_sec), static_cast<long>(time->tv_nsec));
    log(line);
    if (refusedForPrivilege()) {
        errno = EPERM;
        return -1;
    }
    if (const int error = errorFromEnvironment("YK_FAKE_CLOCK_SET_ERROR")) {
        errno = error;
        return -1;
    }
    if (clock == CLOCK_REALTIME) {
        setNow = *time;
        nowSet = true;
    }
    if (std::getenv("YK_FAKE_TERM_AFTER_CLOCK_SET") != nullptr) {
        raise(SIGTERM);
    }
    return 0;
}

// Never passed on either.
int settimeofday(const timeval*, const struct timezone*) noexcept {
    log("settimeofday\n");
    errno = EPERM;
    return -1;
}

// The clock adjustments that could move the clock are refused and never passed on; a read of
// the kernel's clock state answers as the test asks.
int adjtimex(timex* adjustment) noexcept {
    if (adjustment->modes == 0) {
        const bool synchronized = std::getenv("YK_FAKE_SYNCHRONIZED") != nullptr;
        *adjustment = timex{};
        adjustment->status = synchronized ? 0 : STA_UNSYNC;
        return synchronized ? TIME_OK : TIME_ERROR;
    }
    log("adjtimex\n");
    errno = EPERM;
    return -1;
}

int clock_adjtime(clockid_t, timex* adjustment) noexcept {
    log("clock_adjtime\n");
    (void)adjustment;
    errno = EPERM;
    return -1;
}

}  // extern "C"
