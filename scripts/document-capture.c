/* Keeps a copy of every document a program puts in place, for
 * scripts/procedure-documents.sh. Loaded with LD_PRELOAD; the safe writer
 * puts each finished file in place with rename(), so the file about to be
 * renamed is the document as written. Copies go to the folder
 * $ORVALIS_DOCUMENT_CAPTURE as "<tag>.<n>.<name>": the tag from
 * $ORVALIS_DOCUMENT_TAG, n counting the program's documents from 1, name the
 * target's own. Only results documents (.rtf) and graph files (.gph) are
 * kept. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int count;

static int kept(const char* path) {
    const char* dot = strrchr(path, '.');
    return dot && (strcmp(dot, ".rtf") == 0 || strcmp(dot, ".gph") == 0);
}

static void keep(const char* from, const char* to) {
    const char* folder = getenv("ORVALIS_DOCUMENT_CAPTURE");
    if (!folder || !*folder || !kept(to)) return;
    const char* tag = getenv("ORVALIS_DOCUMENT_TAG");
    const char* name = strrchr(to, '/');
    name = name ? name + 1 : to;
    pthread_mutex_lock(&lock);
    const int n = ++count;
    pthread_mutex_unlock(&lock);
    char copy[4096];
    snprintf(copy, sizeof copy, "%s/%s.%03d.%s", folder, tag && *tag ? tag : "run", n, name);
    const int in = open(from, O_RDONLY);
    if (in < 0) return;
    const int out = open(copy, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        char buffer[65536];
        ssize_t got;
        while ((got = read(in, buffer, sizeof buffer)) > 0)
            if (write(out, buffer, (size_t)got) != got) break;
        close(out);
    }
    close(in);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    keep(from, to);
    return real(from, to);
}
