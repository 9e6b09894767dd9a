// The player executable: everything happens in the player library.
#include "Platform/Windows/WinKernel.h"
#include "WindowsPlayer/PlayerWinMain.h"

int main()
{
    return PlayerWinMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), nullptr, nullptr, SW_SHOWNORMAL);
}
