/*
 * Puts the result of one survey into words: Failed gives the verdict, OutcomeText the sentences,
 * and ReasonWords the cause of an error number inside them. What became of the survey itself is
 * told first, then the files that could not be written; a plain "finished" is said only when there
 * is nothing else to tell.
 */
#include "app/SurveyOutcome.h"

#include "app/QtText.h"
#include "platform/Console.h"

#include <QStringList>

#include <cerrno>

// A stop alone is no failure. Each condition here has a sentence in OutcomeText; one added here
// without a sentence there could be announced as finished.
bool SurveyOutcome::Failed() const {
    return rootReason != 0 || unreadable > 0 || saveError != 0 || report == Report::Failed ||
           report == Report::OutOfMemory || map == Report::Failed || map == Report::OutOfMemory;
}

QString ReasonWords(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("見つかりません");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセス権がありません");
    case ENOTDIR:
        return QStringLiteral("フォルダではありません");
    // Opening a folder for writing gives this error, hence the words about a folder of the same
    // name.
    case EISDIR:
        return QStringLiteral("同じ名前のフォルダがあります");
    case ENOSPC:
        return QStringLiteral("ディスクの空きがありません");
    case EDQUOT:
        return QStringLiteral("ディスクの割り当てを超えました");
    case EROFS:
        return QStringLiteral("読み取り専用です");
    case EIO:
        return QStringLiteral("入出力エラー");
    case ENAMETOOLONG:
        return QStringLiteral("パスが長すぎます");
    case ELOOP:
        return QStringLiteral("リンクの階層が深すぎます");
    case ENOMEM:
        return QStringLiteral("メモリが足りません");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("開いているファイルが多すぎます");
    default:
        return QString::fromStdString(ReasonText(error));
    }
}

QString OutcomeText(const SurveyOutcome& outcome) {
    const QString folder = QStringLiteral("「") + ToQString(outcome.folder) + QStringLiteral("」");
    QStringList sentences;
    // At most one of these is told: a folder that could not be opened hides a stop, and a stop
    // hides the unreadable folders.
    if (outcome.rootReason != 0) {
        // arg() binds to the literal alone, not to the joined string, so a "%1" in the folder's
        // name stays as it is.
        sentences << folder + QStringLiteral("を開けませんでした（%1）。")
                                  .arg(ReasonWords(outcome.rootReason));
    } else if (outcome.stopped) {
        sentences << folder + QStringLiteral("の計測を中止しました。");
    } else if (outcome.unreadable > 0) {
        sentences << folder + QStringLiteral("の計測は終わりましたが、読み取れないフォルダが%1個"
                                             "ありました。")
                                  .arg(outcome.unreadable);
    }
    // The first sentence names the folder; the later ones speak of it.
    const auto of = [&] { return sentences.isEmpty() ? folder + QStringLiteral("の") : QString(); };
    // of() runs before its sentence is added: when only the result file and the report failed, the
    // first sentence names the folder and the second does not.
    if (outcome.saveError != 0)
        sentences << of() + QStringLiteral("結果ファイルを保存できませんでした（%1）。")
                                .arg(ReasonWords(outcome.saveError));
    if (outcome.report == SurveyOutcome::Report::Failed)
        sentences << of() + QStringLiteral("HTMLレポートを保存できませんでした（%1）。")
                                .arg(ReasonWords(outcome.reportError));
    if (outcome.report == SurveyOutcome::Report::OutOfMemory)
        sentences << of() + QStringLiteral("HTMLレポートを作るにはメモリが足りませんでした。");
    if (outcome.map == SurveyOutcome::Report::Failed)
        sentences << of() + QStringLiteral("マップページを保存できませんでした（%1）。")
                                .arg(ReasonWords(outcome.mapError));
    if (outcome.map == SurveyOutcome::Report::OutOfMemory)
        sentences << of() + QStringLiteral("マップページを作るにはメモリが足りませんでした。");
    if (sentences.isEmpty()) sentences << folder + QStringLiteral("の計測が終了しました。");
    return sentences.join(QLatin1Char('\n'));
}
