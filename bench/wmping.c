/* How long a program's windows keep the window manager waiting: sends _NET_WM_PING to a window
   of the process PID again and again (one at a time, 10 ms after each answer) and times the
   answers, as a window manager does before it offers to kill a program that does not answer.
   Also notes when a window of that process first has the title TITLE.

     cc -O2 -o wmping bench/wmping.c -lX11
     ./wmping PID SECONDS [TITLE]

   prints one line per answer slower than 200 ms, then (after SECONDS, or at SIGINT)
   "longest=<ms> at=<s>" and, when the title showed, "title_at=<s>" (seconds from the probe's
   start). Needs DISPLAY. */
#include <X11/Xatom.h>
#include <signal.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static volatile sig_atomic_t stopped = 0;
static void stop(int sig) {
    (void)sig;
    stopped = 1;
}

static Atom pidAtom, pingAtom, protocolsAtom, nameAtom, utf8Atom;

static long pidOf(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1)
        pid = (long)*(unsigned long*)data;
    if (data) XFree(data);
    return pid;
}

static int titled(Display* d, Window w, const char* title) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    int match = 0;
    if (XGetWindowProperty(d, w, nameAtom, 0, 256, False, utf8Atom, &type, &format, &n, &after, &data) ==
            Success &&
        data)
        match = strstr((const char*)data, title) != NULL;
    if (data) XFree(data);
    return match;
}

static int viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

/* A viewable window of the process (searched below the root, two levels: the window manager's
   frames hold the clients); with `title`, one that has it. */
static Window findWindow(Display* d, Window under, long pid, const char* title, int depth) {
    Window root, parent, *kids = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(d, under, &root, &parent, &kids, &n)) return 0;
    for (unsigned int i = n; i-- > 0 && !found;) {
        if (pidOf(d, kids[i]) == pid && viewable(d, kids[i]) && (!title || titled(d, kids[i], title)))
            found = kids[i];
        else if (depth > 0)
            found = findWindow(d, kids[i], pid, title, depth - 1);
    }
    if (kids) XFree(kids);
    return found;
}

static int ignoreErrors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s PID SECONDS [TITLE]\n", argv[0]);
        return 2;
    }
    const long pid = atol(argv[1]);
    const double seconds = atof(argv[2]);
    const char* title = argc > 3 ? argv[3] : NULL;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    signal(SIGINT, stop);
    XSetErrorHandler(ignoreErrors);
    pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    pingAtom = XInternAtom(d, "_NET_WM_PING", False);
    protocolsAtom = XInternAtom(d, "WM_PROTOCOLS", False);
    nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
    utf8Atom = XInternAtom(d, "UTF8_STRING", False);
    const Window root = DefaultRootWindow(d);
    /* Answers go to the root window for its structure or its children's (Qt sends them
       with the structure mask, window managers ask with the other). */
    XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask);
    const double start = now();
    double longest = 0, longestAt = 0, titleAt = -1;
    unsigned long serial = 1;
    while (!stopped && now() - start < seconds) {
        if (title && titleAt < 0 && findWindow(d, root, pid, title, 2)) titleAt = now() - start;
        const Window w = findWindow(d, root, pid, NULL, 2);
        if (!w) {
            struct timespec pause = {0, 20000000};
            nanosleep(&pause, NULL);
            continue;
        }
        XEvent ping;
        memset(&ping, 0, sizeof ping);
        ping.xclient.type = ClientMessage;
        ping.xclient.window = w;
        ping.xclient.message_type = protocolsAtom;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = (long)pingAtom;
        ping.xclient.data.l[1] = (long)serial;
        ping.xclient.data.l[2] = (long)w;
        const double sent = now();
        XSendEvent(d, w, False, NoEventMask, &ping);
        XFlush(d);
        int answered = 0;
        while (!answered && !stopped && now() - start < seconds) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && e.xclient.message_type == protocolsAtom &&
                    (Atom)e.xclient.data.l[0] == pingAtom && (unsigned long)e.xclient.data.l[1] == serial)
                    answered = 1;
            }
            if (answered) break;
            if (title && titleAt < 0 && findWindow(d, root, pid, title, 2)) titleAt = now() - start;
            /* A window that went away answers no more: ask the next one. */
            if (now() - sent > 0.05 && !viewable(d, w)) break;
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(d), &fds);
            struct timeval wait = {0, 5000};
            select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &wait);
        }
        const double took = now() - sent;
        if (answered) {
            if (took > longest) {
                longest = took;
                longestAt = sent - start;
            }
            if (took > 0.2) printf("slow=%.0fms at=%.2fs\n", took * 1000, sent - start);
        }
        ++serial;
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, NULL);
    }
    printf("longest=%.0fms at=%.2fs\n", longest * 1000, longestAt);
    if (titleAt >= 0) printf("title_at=%.2fs\n", titleAt);
    return 0;
}
