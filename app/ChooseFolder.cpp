/*
 * Runs Qt's file dialog in directory mode, with the prompt as its title, and returns the first
 * selected path; an accepted dialog with no selection gives an empty text, like a cancelled one.
 */
#include "app/ChooseFolder.h"

#include "app/QtText.h"

#include <QFileDialog>

Text ChooseFolder(QWidget* owner, const Text& prompt) {
    QFileDialog dialog(owner, ToQString(prompt));
    dialog.setObjectName(QStringLiteral("ChooseFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return Text();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return Text();
    return FromQString(chosen.front());
}
