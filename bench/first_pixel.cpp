// Start to the first changed pixel, as someone watching the screen sees it: the whole screen of the X display is
// read every few milliseconds from just before the program is started until a pixel differs from the screen as
// it was, the empty root. On standard output:
//
//   pid <pid> at <ns since the epoch, just before the start>
//   first pixel <ms> ms at <x>,<y>          (or "no pixel" after the time limit)
//   extent <w>x<h>+<x>+<y>                  (what differs from the empty root, on a line read from standard input)
//
//   first_pixel [--every-ms 2] [--limit-s 60] program [arguments...]
//
// The program keeps the probe's standard error. The probe exits when the program has exited.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One shared-memory image of the whole root window, read again on each grab.
class RootImage {
public:
    explicit RootImage(Display* display)
        : display_(display)
        , root_(DefaultRootWindow(display))
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root_, &attributes);
        image_ = XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
            &info_, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
        if (!image_)
            return;
        info_.shmid
            = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(display_, &info_);
        XSync(display_, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    ~RootImage()
    {
        if (!image_)
            return;
        XShmDetach(display_, &info_);
        shmdt(info_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
    }
    RootImage(const RootImage&) = delete;
    RootImage& operator=(const RootImage&) = delete;

    bool valid() const { return image_ != nullptr; }
    int width() const { return image_->width; }
    int height() const { return image_->height; }
    size_t rowBytes() const { return static_cast<size_t>(image_->bytes_per_line); }
    size_t bytes() const { return rowBytes() * static_cast<size_t>(image_->height); }
    int pixelBytes() const { return image_->bits_per_pixel / 8; }

    const char* grab()
    {
        XShmGetImage(display_, root_, image_, 0, 0, AllPlanes);
        return image_->data;
    }

private:
    Display* display_;
    Window root_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
};

long long epochNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    int everyMs = 2;
    int limitS = 60;
    int first = 1;
    for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
        const std::string option = argv[first];
        if (option == "--every-ms")
            everyMs = std::max(1, std::atoi(argv[first + 1]));
        else if (option == "--limit-s")
            limitS = std::max(1, std::atoi(argv[first + 1]));
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: first_pixel [--every-ms 2] [--limit-s 60] program [arguments...]\n");
        return 2;
    }
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    Display* display = connection.get();
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "first_pixel: no X display with shared memory images\n");
        return 2;
    }
    RootImage screen(display);
    if (!screen.valid())
        return 2;
    const std::vector<char> empty(screen.grab(), screen.grab() + screen.bytes());

    const auto started = std::chrono::steady_clock::now();
    const long long startedNs = epochNs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("first_pixel: exec");
        _exit(127);
    }
    std::printf("pid %d at %lld\n", pid, startedNs);
    std::fflush(stdout);

    const auto limit = started + std::chrono::seconds(limitS);
    const auto step = std::chrono::milliseconds(everyMs);
    auto next = started;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < limit) {
        const char* now = screen.grab();
        const auto at = std::chrono::steady_clock::now();
        const auto* mismatch = std::mismatch(now, now + screen.bytes(), empty.data()).first;
        if (mismatch != now + screen.bytes()) {
            const auto offset = static_cast<size_t>(mismatch - now);
            const double ms = std::chrono::duration<double, std::milli>(at - started).count();
            std::printf("first pixel %.1f ms at %zu,%zu\n", ms, offset % screen.rowBytes() / screen.pixelBytes(),
                offset / screen.rowBytes());
            std::fflush(stdout);
            seen = true;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::printf("no pixel: the program exited\n");
            std::fflush(stdout);
            return 1;
        }
        next += step;
        std::this_thread::sleep_until(next);
    }
    if (!seen) {
        std::printf("no pixel\n");
        std::fflush(stdout);
    }

    // The extent of what differs from the empty root, once asked for.
    char line[64];
    if (std::fgets(line, sizeof line, stdin)) {
        const char* now = screen.grab();
        int left = screen.width();
        int top = screen.height();
        int right = -1;
        int bottom = -1;
        const auto pixel = static_cast<size_t>(screen.pixelBytes());
        for (int y = 0; y < screen.height(); ++y) {
            const size_t row = static_cast<size_t>(y) * screen.rowBytes();
            for (int x = 0; x < screen.width(); ++x) {
                const size_t at = row + static_cast<size_t>(x) * pixel;
                if (std::memcmp(now + at, empty.data() + at, pixel) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right >= 0)
            std::printf("extent %dx%d+%d+%d\n", right - left + 1, bottom - top + 1, left, top);
        else
            std::printf("extent none\n");
        std::fflush(stdout);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
