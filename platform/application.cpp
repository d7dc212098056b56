#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/event_loop.h"
#include "platform/exception.h"
#include "platform/forms.h"
#include "platform/window_record.h"
#include "platform/window_system.h"

// Destroyed by the program's teardown, which puts it in its place among the
// other globals.
TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    // A write beyond the file-size limit then fails as on a full disk, which
    // a save survives, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    StartWindowSystem();
}

void TApplication::AdoptForm(TForm* form) {
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    if (!mainForm_) return;
    Initialize();
    mainForm_->Show();
    TEventLoop(*this).Run();
}

void TApplication::Terminate() {
    terminated_ = true;
}

bool TApplication::CloseRequestWaiting(uint16_t closeKey) const {
    if (!mainForm_ || !mainForm_->Window() || !WindowSystemStarted()) return false;
    return CloseRequestQueued(FormWindowId(*mainForm_->Window()), closeKey);
}

void TApplication::ShowException(const std::exception& error) {
    const char* message = error.what();
    std::string title = "Orvalle";
    if (mainForm_ && !mainForm_->Caption.empty()) title = mainForm_->Caption;
    // Standard error always: a message box can fail, and nobody may be
    // watching the screen.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message);
    std::fflush(stderr);
    if (!WindowSystemStarted()) return;
    ShowErrorBox(title, message, mainForm_ ? mainForm_->Window() : nullptr);
}

void TApplication::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception("An unknown error occurred"));
    }
}

std::string TApplication::ExeName() const {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::string();
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}
