// What the Windows end-to-end tests need done by a Windows program beside hrv2csv.exe:
//   win_helper hold PATH    opens PATH sharing nothing, as a spreadsheet holds the CSV it
//                           shows; prints "held" and keeps it open until standard input
//                           ends
//   win_helper short PATH   prints the short 8.3 name of PATH, as UTF-8
// Exit status 0, or 1 with the reason on standard error.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

void put(HANDLE h, const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                        nullptr, nullptr);
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

int fail(const wchar_t* what) {
    put(GetStdHandle(STD_ERROR_HANDLE),
        std::wstring(what) + L" failed: " + std::to_wstring(GetLastError()) + L"\n");
    return 1;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) {
        return fail(L"usage: win_helper hold|short PATH;");
    }
    const std::wstring command = argv[1];
    const std::wstring path = argv[2];
    if (command == L"hold") {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return fail(L"CreateFileW");
        }
        put(GetStdHandle(STD_OUTPUT_HANDLE), L"held\n");
        char c;
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got > 0) {
        }
        CloseHandle(h);
        return 0;
    }
    if (command == L"short") {
        wchar_t buf[32768];
        const DWORD n = GetShortPathNameW(path.c_str(), buf, 32768);
        if (n == 0 || n >= 32768) {
            return fail(L"GetShortPathNameW");
        }
        put(GetStdHandle(STD_OUTPUT_HANDLE), std::wstring(buf, n) + L"\n");
        return 0;
    }
    return fail(L"unknown command;");
}
