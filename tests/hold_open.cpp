// SPDX-License-Identifier: MIT
// hold_open read|write|pipe FILE: holds FILE open as another program would,
// runs vorlin.exe (beside this program) on it, and exits with its exit code.
// With "pipe", FILE is the name of a named pipe that this program serves;
// it exits with 105 if vorlin.exe connected to it as a client.
#include <windows.h>

#include <cstring>

int main(int argc, char *argv[]) {
    if (argc != 3)
        return 100;
    bool writer = std::strcmp(argv[1], "write") == 0;
    bool pipe = std::strcmp(argv[1], "pipe") == 0;
    // Sharing as permissive as can be: a refusal is then vorlin's own.
    HANDLE held =
        pipe ? CreateNamedPipeA(argv[2], PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE, 1, 4096, 4096, 0, NULL)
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

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(exe, cmd, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi))
        return 103;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 104;
    GetExitCodeProcess(pi.hProcess, &code);
    if (pipe && WaitForSingleObject(connect.hEvent, 0) == WAIT_OBJECT_0)
        code = 105;
    CloseHandle(held);
    return (int)code;
}
