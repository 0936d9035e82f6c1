// The editor: the application object starts the program, the event loop
// runs it, and the recent files are kept when it ends.
#include <QApplication>

#include "engine/EndingSignals.h"
#include "platform/FileName.h"
#include "platform/QtDialogs.h"
#include "shell/QuillonApp.h"

int main(int argc, char** argv)
{
    // A save into a pipe whose reader left, or past the file size limit,
    // fails with its message; the open documents stay.  A signal that ends
    // the editor takes a movie export's frames with it.
    morvane::HandleEndingSignals(morvane::WriteSignals::Ignore);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Morvane"));
    QtDialogs dialogs;
    CQuillonApp morvane(dialogs, IniProfile::DefaultPath());
    // The arguments Qt left, as bytes: a file name need not be UTF-8.
    if (!morvane.InitInstance(CommandLineArguments(argc, argv))) {
        morvane.ExitInstance();
        return 0;
    }
    const int code = app.exec();
    morvane.ExitInstance();
    return code;
}
