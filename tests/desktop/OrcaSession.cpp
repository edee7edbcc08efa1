// SPDX-License-Identifier: MIT
// Starting the speech server and the screen reader on the test desktop, hearing
// them, and stopping everything that ran there.
#include "OrcaSession.h"

#include "Spawn.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// Runs a speech server and a screen reader on a desktop of their own and lets a test wait for what
// the reader says. The constructor starts the desktop, then the speech server, then the reader, as
// each needs the one before. The speech module appends each utterance to a text file, which is
// read on from a remembered offset, and WaitForSpeech polls it and takes the utterances up to a
// match. Sweep stops everything in reverse order, then hunts through /proc for processes left on
// the desktop's display.
constexpr const char* Reader = "/usr/bin/orca";
// Utterances end with this in the speech file: an utterance may hold line breaks.
constexpr std::string_view RecordEnd = "\x1e\n";

// A file that cannot be opened gives an empty string, not an error. The /proc readers rely on
// this, as a process may end between being listed and being read.
std::string ReadWhole(const std::string& path)
{
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Appends the whole records that have reached a growing file since `offset`.
void ReadRecords(const std::string& path, std::size_t& offset, std::string& partial, std::string_view end,
                 std::vector<std::string>& out)
{
    std::ifstream file(path, std::ios::binary);
    // The file may not exist yet; the offset stays put and the next call tries again.
    if (!file)
        return;
    file.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream fresh;
    fresh << file.rdbuf();
    const std::string data = fresh.str();
    // The offset counts every byte read, those of an unfinished record too, since these wait in
    // `partial`. With "\n" as the end, "one\ntw" moves the offset to 6, yields "one" and keeps
    // "tw"; a later "o\n" moves it to 8 and yields "two".
    offset += data.size();
    partial += data;
    // The search runs over the joined text, so an end mark split between two reads is still found.
    for (std::size_t at; (at = partial.find(end)) != std::string::npos;) {
        out.push_back(partial.substr(0, at));
        partial.erase(0, at + end.size());
    }
}

// The interpreter the screen reader was installed for, whatever python3 PATH finds.
std::string ReaderPython()
{
    std::ifstream launcher(Reader);
    std::string line;
    std::getline(launcher, line);
    // A launcher that cannot be read leaves the line empty and takes this way out too.
    if (line.rfind("#!", 0) != 0)
        return "/usr/bin/python3";
    // "#! /usr/bin/python3 -s" becomes "/usr/bin/python3": the mark goes, then the leading spaces,
    // then all from the next space on.
    line.erase(0, 2);
    line.erase(0, line.find_first_not_of(' '));
    return line.substr(0, line.find(' '));
}

// Runs a program to its end and returns what it wrote, or nothing if it failed.
std::optional<std::string> Output(std::vector<std::string> args, std::vector<std::string> env, Ms timeout = Ms(10000))
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(std::move(args), std::move(env), {Discarded, fds[1], Discarded});
    // While this process holds a write end, the read below can never reach the end of the output,
    // and each call would last its full timeout.
    close(fds[1]);
    std::string out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        // The time left is checked first, because poll takes a negative timeout as endless. The
        // deadline covers the whole run, not each read.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // The exit status decides, not the output: text from a program that failed or was killed is
    // dropped.
    const int status = StopChild(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// Only `text` is lowered, so `part` must be given in lower case.
bool Contains(std::string text, std::string_view part)
{
    // The unsigned char matters: tolower is undefined for the negative values that bytes above 127
    // have in a signed char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(part) != std::string::npos;
}

// Takes one picture of all parent links, then walks down from `root`, which is not part of the
// result. With 5 under 1 and 6 under 5, root 1 gives 5 and 6.
std::vector<pid_t> DescendantsOf(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const std::string stat = ReadWhole("/proc/" + name + "/stat");
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last one. "42 (a) b) S 7" gives state S and parent 7. Empty
        // text, from a process that has just ended, is skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent)
            parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> found, todo = {root};
    while (!todo.empty()) {
        const pid_t parent = todo.back();
        todo.pop_back();
        for (const auto& [pid, ppid] : parents)
            if (ppid == parent) {
                found.push_back(pid);
                todo.push_back(pid);
            }
    }
    return found;
}

// Compares whole entries, which end in a zero byte, so "DISPLAY=:1" does not match a process on
// "DISPLAY=:10". An environment that cannot be read counts as having no such entry.
bool HasEntry(pid_t pid, const std::string& entry)
{
    const std::string environ = ReadWhole("/proc/" + std::to_string(pid) + "/environ");
    std::size_t start = 0;
    for (std::size_t end; (end = environ.find('\0', start)) != std::string::npos; start = end + 1)
        if (environ.compare(start, end - start, entry) == 0)
            return true;
    return false;
}

// The screen reader's settings, in the two forms releases read: the profile
// file of older ones and the settings store of newer ones. Every voice speaks
// Greek, the game's language, whatever the locale says.
void WriteSettings(const std::string& home, const OrcaSession::Options& options)
{
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    const char* const voices[] = {"default", "uppercase", "hyperlink", "system"};
    const std::string prefs = home + "/data/orca";
    std::filesystem::create_directories(prefs);
    std::ofstream profile(prefs + "/user-settings.conf");
    profile << R"({"general": {"enableMouseReview": )" << flag(options.mouseReview) << R"(, "presentToolTips": )"
            << flag(options.presentToolTips) << R"(, "voices": {)";
    for (const char* voice : voices)
        profile << (voice == voices[0] ? "" : ", ") << '"' << voice
                << R"(": {"established": true, "family": {"lang": "el", "dialect": ""}})";
    profile << R"(}}, "profiles": {"default": {"profile": ["Default", "default"]}}, "keybindings": {},)"
            << R"( "pronunciations": {}})" << "\n";
    const std::string store = home + "/config/glib-2.0/settings";
    // The reader looks here only because StartReader sets its settings backend to the keyfile.
    std::filesystem::create_directories(store);
    std::ofstream keyfile(store + "/keyfile");
    keyfile << "[org/gnome/orca/default/mouse-review]\nenabled=" << flag(options.mouseReview)
            << "\npresent-tooltips=" << flag(options.presentToolTips) << "\n";
    for (const char* voice : voices)
        keyfile << "[org/gnome/orca/default/voice-sets/primary/" << voice << "]\nestablished=true\nfamily-lang='el'\n";
}

XSession::Options DesktopOptions(const OrcaSession::Options& options)
{
    XSession::Options desktop;
    // Mouse review asks the window manager which window lies under the pointer.
    desktop.windowManager = WindowManager::Openbox;
    // ReaderListens asks this bus where the accessibility bus is.
    desktop.sessionBus = true;
    desktop.startTimeout = options.startTimeout;
    return desktop;
}

} // namespace

OrcaSession::Match Exactly(const std::string& text)
{
    // The text is captured by value, so the matcher may outlive the argument. The whole utterance
    // must be equal, case and punctuation included.
    return [text](const std::string& heard) { return heard == text; };
}

std::string PushButtonRole()
{
    // AT-SPI's role 43, as the installed library names it.
    static const std::string name = [] {
        // Looked up once and kept; if this throws, the static stays unset and the next call tries
        // again.
        void* library = dlopen("libatspi.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(std::string("the accessibility library is missing: ") + dlerror());
        using RoleName = char* (*)(int);
        auto roleName = reinterpret_cast<RoleName>(dlsym(library, "atspi_role_get_name"));
        char* text = roleName ? roleName(43) : nullptr;
        if (!text)
            throw std::runtime_error("the accessibility library names no role 43");
        std::string out = text;
        // The library hands over an allocated string, so it is freed once copied.
        std::free(text);
        return out;
    }();
    return name;
}

int ReaderRelease()
{
    static const int release = [] {
        const std::string platform = ReadWhole("/usr/lib/python3/dist-packages/orca/orca_platform.py");
        // version     = "48.1"
        const auto line = platform.find("\nversion ");
        // Without a version line the search starts at the end of the text and finds no quote, so
        // both failures reach the throw below.
        const auto quote = platform.find('"', line == std::string::npos ? platform.size() : line);
        if (quote == std::string::npos)
            throw std::runtime_error("the screen reader's version is nowhere in its orca_platform.py");
        // atoi stops at the first character that is no digit: "48.1" gives 48.
        return std::atoi(platform.c_str() + quote + 1);
    }();
    return release;
}

OrcaSession::OrcaSession() : OrcaSession(Options{}) {}

OrcaSession::OrcaSession(Options options) : options_(options), dir_("vorlo-orca")
{
    // Checked before anything starts, so a missing tool is named at once and does not show up
    // later as a timeout.
    for (const char* tool : {Reader, "/usr/bin/speech-dispatcher", "/usr/lib/speech-dispatcher-modules/sd_generic",
                             "/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/libexec/at-spi-bus-launcher",
                             "/usr/bin/openbox", "/usr/bin/Xvfb"})
        if (access(tool, X_OK) != 0)
            throw std::runtime_error(std::string("the screen reader's desktop needs ") + tool + ", which is missing");
    // What the daemons leave behind becomes ours, to be found and stopped.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        throw std::runtime_error("cannot become the reaper of orphans");
    x_ = std::make_unique<XSession>(DesktopOptions(options_));
    // Kept as a copy because Sweep still needs the name after it has destroyed the desktop.
    display_ = x_->DisplayName();
    try {
        StartSpeech();
        StartReader();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what has started
        // is stopped here.
        Sweep();
        throw;
    }
}

OrcaSession::~OrcaSession() { Sweep(); }

// Output and errors go to `name`.out in the session's folder. Diagnosis and the start-up errors
// read these files back by name, so a renamed program needs the same change there.
pid_t OrcaSession::SpawnLogged(std::vector<std::string> args, const std::string& name, std::vector<std::string> extra)
{
    // Every program here reads the game's Greek in a character set that holds it.
    extra.insert(extra.begin(), {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
    const std::string output = dir_.Path() + "/" + name + ".out";
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        throw std::runtime_error("cannot write " + output);
    try {
        const pid_t pid = Spawn(std::move(args), x_->Environment(extra), {Discarded, out, out});
        // The child has its own copy of the descriptor; this one is closed on success and on
        // failure alike.
        close(out);
        return pid;
    } catch (...) {
        close(out);
        throw;
    }
}

void OrcaSession::StartSpeech()
{
    const std::string config = dir_.Path() + "/speech", spoken = dir_.Path() + "/spoken.txt";
    std::filesystem::create_directories(config + "/modules");
    std::ofstream(spoken).close();
    // No sound card; the one module plays nothing, anything else gets ALSA's null device.
    std::ofstream(config + "/speechd.conf") << "LogLevel 3\nLogDir \"" << dir_.Path() << "\"\n"
                                            << "AudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n"
                                            << "AddModule \"file\" \"sd_generic\" \"file.conf\"\nDefaultModule file\n"
                                            << "DefaultLanguage \"en\"\n";
    // The printf in this module writes octal 036 and a line break after each utterance. That is
    // the 0x1e and newline of RecordEnd, so the two must change together.
    std::ofstream module(config + "/modules/file.conf");
    // $DATA arrives escaped for a single-quoted shell word; dotconf takes one
    // level of backslashes, the shell the next.
    module << R"(GenericExecuteSynth "printf '%s\\036\\n' '$DATA' >> ')" << spoken << "'\"\n"
           << "AddVoice \"en\" \"male1\" \"file\"\n";
    // A language without a character set here is recoded to ISO-8859-1.
    for (const char* language : {"en", "en-US", "el"})
        module << "GenericLanguage \"" << language << "\" \"" << language << "\" \"utf-8\"\n";
    // One utterance, one record: no splitting at full stops.
    module << "GenericMaxChunkLength 100000\nGenericDelimiters \"\x7f\"\n";
    // Closed before the server starts, or it could read a file whose last lines are still in the
    // buffer.
    module.close();

    const std::string socket = dir_.Path() + "/speechd.sock";
    // --run-single keeps the server in the foreground as a direct child, so the waitpid below can
    // see it end.
    speech_ = SpawnLogged({"speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
                           "--communication-method", "unix_socket", "--socket-path", socket, "--pid-file",
                           dir_.Path() + "/speechd.pid", "--log-dir", dir_.Path()},
                          "speechd");
    int status = 0;
    // The wait also stops early when the server dies, so the socket is looked for again. `ended`
    // is true after a timeout and after a death that left no socket.
    const bool ended = !WaitUntil(
        [&] {
            // Once reaped, the process id may be given to another process, so it is forgotten at
            // once.
            if (waitpid(speech_, &status, WNOHANG) == speech_)
                speech_ = -1;
            return speech_ < 0 || std::filesystem::exists(socket);
        },
        options_.startTimeout) || !std::filesystem::exists(socket);
    if (ended)
        throw std::runtime_error("the speech server did not start:\n" + ReadWhole(dir_.Path() + "/speechd.out") +
                                 ReadWhole(dir_.Path() + "/speech-dispatcher.log"));
}

void OrcaSession::StartReader()
{
    std::string home;
    // The settings must lie in the home that the desktop gives its programs, not in that of the
    // user running the tests.
    for (const std::string& entry : x_->Environment())
        if (entry.rfind("HOME=", 0) == 0)
            home = entry.substr(5);
    // Written before the reader starts, so that it finds them when it loads its settings.
    WriteSettings(home, options_);
    reader_ = SpawnLogged({ReaderPython(), VORLO_ORCA_LAUNCHER, dir_.Path() + "/orca.log"}, "orca",
                          {"SPEECHD_ADDRESS=unix_socket:" + dir_.Path() + "/speechd.sock",
                           // Newer releases keep their settings in the settings store.
                           "GSETTINGS_BACKEND=keyfile"});
    // Ready once it listens for the events of the accessibility bus and has said so.
    if (!WaitUntil([&] { return !ReaderRuns() || ReaderListens(); }, options_.startTimeout, Ms(100)) || !ReaderRuns())
        throw std::runtime_error("the screen reader did not start to listen:\n" + Diagnosis());
    // This also takes the greeting and all before it, so a test's first wait begins after the
    // start-up speech.
    if (!WaitForSpeech(Exactly("Screen reader on."), options_.startTimeout))
        throw std::runtime_error("the screen reader did not say it is on:\n" + Diagnosis());
}

// Asks the session bus for the address of the accessibility bus, then asks the registry there
// which events are registered. Any failure means "not yet", and StartReader asks again until its
// timeout.
bool OrcaSession::ReaderListens()
{
    const auto env = x_->Environment();
    const auto address = Output({"dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                env);
    if (!address)
        return false;
    // Trims the printed reply, as an address with blanks around it would not connect. For "
    // unix:path=/x\n" first is 3 and last is 14, which leaves 12 characters.
    const auto first = address->find_first_not_of(" \n"), last = address->find_last_not_of(" \n");
    if (first == std::string::npos)
        return false;
    const auto events = Output({"dbus-send", "--bus=" + address->substr(first, last - first + 1), "--print-reply",
                                "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                "org.a11y.atspi.Registry.GetRegisteredEvents"},
                               env);
    return events && Contains(*events, "focus");
}

// Notices the end of the reader by reaping it, which works only once; the stored status answers
// later calls and tells Sweep that there is nothing left to stop.
bool OrcaSession::ReaderRuns()
{
    if (readerStatus_)
        return false;
    int status = 0;
    // The test for a positive id comes first because waitpid with -1 would reap any child, such as
    // the speech server.
    if (reader_ > 0 && waitpid(reader_, &status, WNOHANG) == reader_) {
        readerStatus_ = status;
        return false;
    }
    return reader_ > 0;
}

pid_t OrcaSession::Launch(const std::string& path, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), path);
    // The number is the program's index in programs_, taken before it is added: the first writes
    // program0.out, which Diagnosis finds by the same index.
    const pid_t pid = SpawnLogged(arguments, "program" + std::to_string(programs_.size()));
    programs_.push_back(pid);
    return pid;
}

// Each call may append to the list, so iterators into it do not outlast the next call; indexes
// such as speechTaken_ do.
const std::vector<std::string>& OrcaSession::Spoken()
{
    ReadRecords(dir_.Path() + "/spoken.txt", speechRead_, speechPartial_, RecordEnd, spoken_);
    return spoken_;
}

// Speech heard up to now is passed over by later waits.
void OrcaSession::TakeSpeech() { speechTaken_ = Spoken().size(); }

// Returns the untaken utterances up to and including the first match. On a timeout, or when the
// reader ends first, it returns nothing and takes nothing, so Diagnosis can still show what was
// heard.
std::optional<std::vector<std::string>> OrcaSession::WaitForSpeech(const Match& match, Ms timeout)
{
    std::optional<std::vector<std::string>> taken;
    WaitUntil(
        [&] {
            // Each poll starts again at the first untaken utterance, so `match` may see the same
            // text many times.
            const auto& spoken = Spoken();
            for (std::size_t i = speechTaken_; i < spoken.size(); ++i)
                if (match(spoken[i])) {
                    taken.emplace(spoken.begin() + static_cast<std::ptrdiff_t>(speechTaken_),
                                  spoken.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    // With 2 taken, 5 heard and a match at index 3, the caller gets numbers 2 and
                    // 3, and number 4 is left for the next wait.
                    speechTaken_ = i + 1;
                    return true;
                }
            return !ReaderRuns();
        },
        timeout, Ms(20));
    return taken;
}

const std::vector<std::string>& OrcaSession::Log()
{
    ReadRecords(dir_.Path() + "/orca.log", logRead_, logPartial_, "\n", log_);
    return log_;
}

std::string OrcaSession::Diagnosis()
{
    std::ostringstream out;
    const auto& lines = Log();
    out << "--- the screen reader's log (end) ---\n";
    // The size is compared before subtracting, as an unsigned difference would wrap for a short
    // log. With 75 lines the output starts at index 15.
    for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i)
        out << lines[i] << "\n";
    out << "--- heard since the last step ---\n";
    const auto& spoken = Spoken();
    for (std::size_t i = speechTaken_; i < spoken.size(); ++i)
        out << "\"" << spoken[i] << "\"\n";
    if (!ReaderRuns()) {
        std::string output = ReadWhole(dir_.Path() + "/orca.out");
        if (output.size() > 3000)
            output = "..." + output.substr(output.size() - 3000);
        out << "--- the screen reader has ended; its output ---\n" << output;
    }
    for (std::size_t n = 0; n < programs_.size(); ++n) {
        std::string output = ReadWhole(dir_.Path() + "/program" + std::to_string(n) + ".out");
        if (output.size() > 3000)
            output = "..." + output.substr(output.size() - 3000);
        out << "--- program " << n << " output ---\n" << output;
    }
    return out.str();
}

std::vector<pid_t> OrcaSession::Processes() const
{
    // Everything here carries the desktop's display, the server itself aside.
    std::vector<pid_t> out;
    const std::string mark = "DISPLAY=" + display_;
    // The id is -1 once the desktop is gone, which no process has.
    const pid_t server = x_ ? x_->ServerPid() : -1;
    // Only descendants of this process are looked at, so a program of another run that uses the
    // same display name is left alone.
    for (pid_t pid : DescendantsOf(getpid()))
        if (pid == server || HasEntry(pid, mark))
            out.push_back(pid);
    return out;
}

void OrcaSession::Sweep()
{
    // Last started, first stopped: each goes before what it depends on.
    for (auto pid = programs_.rbegin(); pid != programs_.rend(); ++pid)
        StopChild(*pid);
    programs_.clear();
    // A reader already reaped is not stopped again, since its id may belong to another process by
    // now.
    if (!readerStatus_ && reader_ > 0)
        StopChild(reader_);
    // Any stored status makes ReaderRuns answer false from here on.
    readerStatus_ = 0;
    StopChild(speech_);
    speech_ = -1;
    x_.reset();
    // For a closer look at a run: VORLO_KEEP_ORCA_LOGS names a folder for the log and the speech heard.
    if (const char* keep = std::getenv("VORLO_KEEP_ORCA_LOGS")) {
        // Sweep runs in the destructor and while an exception is being handled, so a file that
        // cannot be copied must not throw.
        std::error_code ignored;
        // Drops the colon: display ":99" gives "orca99", and the files are orca99.log,
        // orca99.spoken.txt and orca99.orca.out.
        const std::string to = std::string(keep) + "/orca" + display_.substr(1);
        std::filesystem::copy_file(dir_.Path() + "/orca.log", to + ".log",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        for (const char* file : {"/spoken.txt", "/orca.out"})
            std::filesystem::copy_file(dir_.Path() + file, to + "." + (file + 1),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
    }
    // Whatever they started and left behind has become ours.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Listed afresh each round, because the children of a process that has just ended pass to
        // this one and may need stopping too.
        const std::vector<pid_t> left = Processes();
        if (left.empty())
            return;
        for (pid_t pid : left) {
            // The first 20 rounds, about two seconds, ask politely; the other 20 kill.
            kill(pid, attempt < 20 ? SIGTERM : SIGKILL);
            waitpid(pid, nullptr, WNOHANG);
        }
        std::this_thread::sleep_for(Ms(100));
        // Collects those that ended during the pause, which would otherwise stay behind as
        // zombies. WNOHANG keeps a process that is still running from blocking the loop.
        for (pid_t pid : left)
            waitpid(pid, nullptr, WNOHANG);
    }
}

} // namespace e2e
