// SPDX-License-Identifier: MIT
// hold_open read|write|pipe|nowait FILE: holds FILE open as another program
// would, runs vorlin.exe (beside this program) on it, and exits with its
// exit code. With "pipe", this program serves the named pipe
// \\.\pipe\vorlin-test, which FILE names in some form; it exits with 105 if
// vorlin.exe connected to it as a client. With "nowait", FILE is only
// vorlin's argument: its standard output is a pipe set to PIPE_NOWAIT and
// full when it starts, drained 200 ms later; what vorlin wrote to it is
// written to this program's standard output.
#include <windows.h>

#include <cstring>

int main(int argc, char *argv[]) {
    if (argc != 3)
        return 100;
    bool writer = std::strcmp(argv[1], "write") == 0;
    bool pipe = std::strcmp(argv[1], "pipe") == 0;
    bool nowait = std::strcmp(argv[1], "nowait") == 0;
    // Sharing as permissive as can be: a refusal is then vorlin's own.
    HANDLE held =
        nowait ? NULL
        : pipe ? CreateNamedPipeA("\\\\.\\pipe\\vorlin-test",
                                  PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                  4096, 4096, 0, NULL)
               : CreateFileA(argv[2], writer ? GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (held == INVALID_HANDLE_VALUE)
        return 101;
    OVERLAPPED connect = {};
    connect.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (pipe && (ConnectNamedPipe(held, &connect) || GetLastError() != ERROR_IO_PENDING))
        return 101;

    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, exe, MAX_PATH);
    while (n > 0 && exe[n - 1] != '\\' && exe[n - 1] != '/')
        n--;
    if (n + sizeof "vorlin.exe" > sizeof exe)
        return 102;
    std::strcpy(exe + n, "vorlin.exe");

    char cmd[2 * MAX_PATH + 8];
    if (std::strlen(exe) + std::strlen(argv[2]) + 6 > sizeof cmd)
        return 102;
    std::strcpy(cmd, "\"");
    std::strcat(cmd, exe);
    std::strcat(cmd, "\" \"");
    std::strcat(cmd, argv[2]);
    std::strcat(cmd, "\"");

    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), drain = NULL;
    DWORD filler = 0;
    if (nowait) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        if (!CreatePipe(&drain, &out, &inherited, 4096) ||
            !SetHandleInformation(drain, HANDLE_FLAG_INHERIT, 0) ||
            !SetNamedPipeHandleState(out, &mode, NULL, NULL))
            return 101;
        static const char block[4096] = {};
        for (DWORD n = sizeof block; n > 0; n /= 2) {
            DWORD put = 0;
            while (WriteFile(out, block, n, &put, NULL) && put > 0)
                filler += put;
        }
    }

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(exe, cmd, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi))
        return 103;
    if (nowait) {
        // The reader comes back only after the run has met the full pipe;
        // the pipe ends when the run's copy of its end closes.
        CloseHandle(out);
        Sleep(200);
        char buf[4096];
        DWORD got = 0, put = 0;
        while (ReadFile(drain, buf, sizeof buf, &got, NULL) && got > 0) {
            DWORD skip = got < filler ? got : filler;
            filler -= skip;
            if (got > skip)
                WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf + skip, got - skip, &put, NULL);
        }
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 104;
    GetExitCodeProcess(pi.hProcess, &code);
    if (pipe && WaitForSingleObject(connect.hEvent, 0) == WAIT_OBJECT_0)
        code = 105;
    CloseHandle(held);
    return (int)code;
}
