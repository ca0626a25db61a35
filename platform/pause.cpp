// PAUSE: the command that every run hands to the command interpreter at its end. POSIX shells
// have none, so the project brings its own, which behaves as the familiar one does: on a terminal
// it writes "Press any key to continue . . .", takes one key without echoing it and goes on. On
// anything else (a pipe, a file, nothing) it returns at once, so scripted runs never hang.
//
// While it waits the terminal is switched to read single keys. The terminal's own mode comes back
// on every way out: a key, the end of the input, a read error, and the signals that end or stop a
// process (it then ends as the signal would, or, after Ctrl-Z and fg, waits again).
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace {

termios savedMode;   // the terminal's mode as we found it
termios keyMode;     // one key at a time, no echo; Ctrl-C and Ctrl-Z still send their signals

void Write(const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void RestoreTerminal() { tcsetattr(STDIN_FILENO, TCSANOW, &savedMode); }

void Catch(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The other signals wait while the terminal is being put back.
    for (int other : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
}

// Ends the process as the signal would, with the terminal as it was.
void EndBySignal(int signal)
{
    RestoreTerminal();
    Write("\n", 1);
    std::signal(signal, SIG_DFL);
    raise(signal);  // delivered, with its default action, once this handler returns
}

// Ctrl-Z: hand the terminal back as it was, stop, and on fg take it over again.
void StopAndResume(int)
{
    const int savedErrno = errno;
    RestoreTerminal();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    Catch(SIGTSTP, StopAndResume);
    tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    errno = savedErrno;
}

// Reads one key: whatever one read returns, so the bytes of a key that sends several (an arrow,
// a letter outside ASCII) are taken together. Returns at the end of the input or on an error.
void WaitForKey()
{
    char key[32];
    while (read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedMode) != 0) return 0;
    keyMode = savedMode;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;

    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Catch(signal, EndBySignal);
    Catch(SIGTSTP, StopAndResume);

    static const char prompt[] = "Press any key to continue . . .";
    Write(prompt, sizeof prompt - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    WaitForKey();
    RestoreTerminal();
    Write("\n", 1);
    return 0;
}
