// The page's files, built into the program from apps/webview/page/ (the source
// file is generated at build time by embed_page.cmake).
#pragma once

#include <cstddef>

namespace webview {

struct PageFile {
    const char *path;         // "/index.html"
    const char *contentType;  // "text/html; charset=utf-8"
    const unsigned char *data;
    size_t size;
};

extern const PageFile kPageFiles[];
extern const size_t kPageFileCount;

// The file at exactly path, or null.
const PageFile *FindPageFile(const char *path);

}  // namespace webview
