// Тувра: reserves disk space by writing the filler file Rez.rez.

#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "Pictures.h"
#include "Unit1.h"
#include "framework/TApplication.h"

int main(int argc, char* argv[])
{
    // A start-up that fails says why in one line instead of ending in
    // std::terminate; errors during the run are shown in the error box.
    std::optional<TApplication> application;
    try {
        application.emplace(argc, argv);
        Application->SetIcon(QIcon(Picture("icons/padlock-transparent.xpm")));
        Application->SetTitle(QStringLiteral("Тувра v.1.0"));
        Application->CreateForm(Form1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tuvra: cannot start: %s\n", error.what());
        return EXIT_FAILURE;
    }
    return Application->Run();
}
