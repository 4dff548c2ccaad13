/*
 * Tells whether an entry is a folder by its Directory bit.
 */
#include "survey/FileAttribute.h"

#include "platform/FileAttributeBits.h"

bool FileAttribute::IsFolder() const {
    return (attributes & AttributeBit::Directory) != 0;
}
