// Entry of the GUI program; its start-up lives in app/GuiStartup.cpp, shared
// with the start-up benchmark, the screenshot program and the window tests.

#include "app/GuiStartup.h"

int main(int argc, char* argv[])
{
    return HVX::Startup::RunGui(argc, argv);
}
