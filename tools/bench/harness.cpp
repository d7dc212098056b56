/*
 * Gives the benchmark its shared pieces: wall-clock and processor-time readings, peak resident
 * memory from /proc, the picture size from the environment, and the context set-up each timed
 * child entry calls first. RunChild runs this same executable with other arguments, reads all its
 * standard output through a pipe, and turns its first "result" line into named numbers.
 * ReadPictureSize has to run before MakeContext, which sizes the offscreen context from Width and
 * Height.
 */
#include "tools/bench/harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/settings_file.h"
#include "render/gl_context.h"

namespace bench {

std::string ExecutablePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

long PeakResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        // VmHWM is the kernel's high-water mark of resident memory in kB; strtol skips the spaces
        // after the colon, and -1 stays where the line is missing.
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

double MillisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

bool ReadPictureSize() {
    const char* text = std::getenv("ORVALLE_BENCH_SIZE");
    // Unset or empty keeps 1024 x 768.
    if (!text || !*text) return true;
    int width = 0, height = 0;
    char end = 0;
    // The %c catches anything after the height, so "2048x1536px" makes sscanf return 3 and is
    // refused.
    if (std::sscanf(text, "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1 || width > 16384 ||
        height > 16384)
        return false;
    Width = width;
    Height = height;
    return true;
}

bool MakeContext(std::unique_ptr<OffscreenGl>& gl) {
    ReadSettings(SettingsPath(ExecutablePath()));
    gl = std::make_unique<OffscreenGl>(Width, Height);
    if (!gl->Ok()) return false;
    GlContext.Create(nullptr);
    return true;
}

bool RunChild(const std::vector<std::string>& args, Fields& fields) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const std::string self = ExecutablePath();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only standard output goes to the pipe; standard error stays shared, so the child's
        // messages still reach the terminal.
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(self.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        // Reached only where execv failed; the parent then sees exit status 127 and returns false.
        _exit(127);
    }
    // The parent closes its write end so read reports end of file once the child exits.
    close(pipeEnds[1]);
    std::string output;
    char chunk[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    const size_t at = output.find("result ");
    if (at == std::string::npos) return false;
    // Where the result line has no newline, find returns npos and substr takes the rest of the
    // output.
    const std::string line = output.substr(at, output.find('\n', at) - at);
    size_t pos = 0;
    while ((pos = line.find('=', pos)) != std::string::npos) {
        // The key is the word just before '=': in "result grid grid=12.5" it is "grid", stored as
        // 12.5; an existing key is overwritten, so fields can gather several children's lines.
        const size_t keyStart = line.rfind(' ', pos) + 1;
        fields[line.substr(keyStart, pos - keyStart)] = std::strtod(line.c_str() + pos + 1, nullptr);
        ++pos;
    }
    return true;
}

}  // namespace bench
