// Тувра: reserves disk space by writing the filler file Rez.rez.

#include <QIcon>

#include "Unit1.h"
#include "framework/TApplication.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->SetIcon(QIcon(QStringLiteral(":/icons/padlock-transparent.xpm")));
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Тувра v.1.0"));
    Application->CreateForm(Form1);
    return Application->Run();
}
