// Process entry: the command line, the world's folder, then the application.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/command_line.h"
#include "app/main_form.h"
#include "app/settings_file.h"
#include "app/teardown.h"
#include "app/world_location.h"
#include "platform/exception.h"
#include "platform/forms.h"

namespace {

// Answers --help and --version, and enters the world's folder. The exit
// status where the program ends here, or nothing to go on and walk.
std::optional<int> Prepare(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    const std::string exeName = Application->ExeName();
    switch (line.Action) {
    case CommandLine::Kind::Help: {
        const std::string settings = SettingsToRead(exeName);
        std::error_code error;
        std::fputs(HelpText(settings, std::filesystem::is_regular_file(settings, error), UserWorldsFolder()).c_str(),
                   stdout);
        return 0;
    }
    case CommandLine::Kind::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case CommandLine::Kind::Wrong:
        std::fputs(UsageError(line.Error).c_str(), stderr);
        return 2;
    case CommandLine::Kind::Walk:
        break;
    }
    const WorldLocation world = LocateWorld(line.World, exeName);
    if (!world.Error.empty()) {
        std::fputs(UsageError(world.Error).c_str(), stderr);
        return 2;
    }
    if (!world.Note.empty()) std::fprintf(stderr, "orvalle: %s\n", world.Note.c_str());
    if (!world.Folder.empty() && chdir(world.Folder.c_str()) != 0) {
        std::fprintf(stderr, "orvalle: cannot enter %s: %s\n", world.Folder.c_str(), std::strerror(errno));
        return 1;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = Prepare(argc, argv)) return *status;
    int code = 0;
    try {
        Application->Initialize();
        Application->CreateForm(frmMain);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
        code = 1;  // no window could be had: say so to whoever started us
    } catch (...) {
        Application->ShowException(Exception(""));
        code = 1;
    }
    TearDown();
    return code;
}
