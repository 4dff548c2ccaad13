/*
 * Works on the text of paths alone, without asking the file system whether a folder exists.
 */
#include "support/PathHelpers.h"

#include "support/TextHelpers.h"

Text EnsureTrailingSeparator(const Text& path) {
    if (path.empty() || RightText(path, 1) == u"/") return path;
    return path + u"/";
}

Text NormalFolder(const Text& path) {
    return EnsureTrailingSeparator(TrimWide(path));
}

Text AbsoluteFolder(const Text& folder, const Text& currentFolder) {
    // Taken as given: blanks may begin or end a real folder's name.
    Text path = folder;
    if (path.empty()) return path;
    if (path.front() != u'/') path = currentFolder + u"/" + path;
    Text result;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == Text::npos) end = path.size();
        TextView part = TextView(path).substr(start, end - start);
        // Skipping empty parts absorbs doubled, leading and trailing separators: "a//./b" against
        // "/home" becomes "/home/a/b/". For "/" no part is kept, and the final separator alone
        // gives the root.
        if (!part.empty() && part != u".") {
            result += u'/';
            result += part;
        }
        start = end + 1;
    }
    return result + u"/";
}
