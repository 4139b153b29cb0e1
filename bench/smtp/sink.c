/* A discarding SMTP server for the benchmarks: answers every command at
 * once, reads DATA in large reads and throws it away, so that the client
 * under test, not the server, sets the pace.
 *   sink [-d MILLISECONDS] PORT_FILE STATS_FILE [RECORD_DIR]
 * Listens on 127.0.0.1 (port chosen by the kernel, written to PORT_FILE),
 * serves one connection at a time, and appends one line per finished
 * session to STATS_FILE: "session MESSAGES BYTES", BYTES being the message
 * contents without dot-stuffing and terminator. With RECORD_DIR each message
 * is also written there as N.eml (unstuffed), to feed the peer clients.
 * With -d every reply waits that long first, as a server across a network
 * answers a round trip later. Stops on SIGTERM. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { CMD, TEXT, CR, LINE_START, DOT, DOT_CR };

static const char *recordDir;
static long recorded;
static FILE *out;
static long messages;
static long long bytes;

static struct timespec replyDelay;

static int reply(int fd, const char *text) {
  size_t n = strlen(text);
  if (replyDelay.tv_sec > 0 || replyDelay.tv_nsec > 0) {
    struct timespec rest = replyDelay;
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }
  while (n > 0) {
    ssize_t w = send(fd, text, n, MSG_NOSIGNAL);
    if (w <= 0) return -1;
    text += w;
    n -= (size_t)w;
  }
  return 0;
}

static void keep(const char *p, size_t n) {
  bytes += (long long)n;
  if (out != NULL && n > 0) fwrite(p, 1, n, out);
}

static void startMessage(void) {
  if (recordDir == NULL) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/%ld.eml", recordDir, ++recorded);
  out = fopen(path, "wb");
  if (out == NULL) {
    perror(path);
    exit(1);
  }
}

static void endMessage(void) {
  ++messages;
  if (out != NULL) {
    fclose(out);
    out = NULL;
  }
}

/* Answers one command line; returns 1 to enter DATA, -1 to end the session. */
static int command(int fd, const char *line, size_t n) {
  if (n >= 4 && strncasecmp(line, "DATA", 4) == 0) return reply(fd, "354 go ahead\r\n") < 0 ? -1 : 1;
  if (n >= 4 && strncasecmp(line, "QUIT", 4) == 0) {
    reply(fd, "221 bye\r\n");
    return -1;
  }
  if (n >= 4 && strncasecmp(line, "EHLO", 4) == 0) return reply(fd, "250-sink\r\n250 8BITMIME\r\n");
  return reply(fd, "250 ok\r\n");
}

static void session(int fd) {
  static char buf[1 << 18];
  char cmd[1024];
  size_t cmdLen = 0;
  int state = CMD;
  messages = 0;
  bytes = 0;
  if (reply(fd, "220 sink ESMTP\r\n") < 0) return;
  for (;;) {
    ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got <= 0) break;
    const char *p = buf, *end = buf + got;
    while (p < end) {
      if (state == CMD) {
        const char *nl = memchr(p, '\n', (size_t)(end - p));
        size_t take = (size_t)((nl ? nl + 1 : end) - p);
        if (cmdLen + take < sizeof cmd) memcpy(cmd + cmdLen, p, take);
        cmdLen += take;
        p += take;
        if (nl == NULL) continue;
        int r = command(fd, cmd, cmdLen < sizeof cmd ? cmdLen : sizeof cmd - 1);
        cmdLen = 0;
        if (r < 0) goto done;
        if (r == 1) {
          state = LINE_START;
          startMessage();
        }
      } else if (state == TEXT) {
        /* The body of a line: jump to its CR. */
        const char *cr = memchr(p, '\r', (size_t)(end - p));
        const char *stop = cr ? cr + 1 : end;
        keep(p, (size_t)(stop - p));
        p = stop;
        if (cr != NULL) state = CR;
      } else {
        char c = *p++;
        switch (state) {
          case CR:
            keep(&c, 1);
            state = c == '\n' ? LINE_START : c == '\r' ? CR : TEXT;
            break;
          case LINE_START:
            if (c == '.') {
              state = DOT;
            } else {
              keep(&c, 1);
              state = c == '\r' ? CR : TEXT;
            }
            break;
          case DOT:
            if (c == '\r') {
              state = DOT_CR;
            } else {
              /* A stuffed dot: the first one goes. */
              keep(&c, 1);
              state = TEXT;
            }
            break;
          case DOT_CR:
            if (c == '\n') {
              endMessage();
              state = CMD;
              if (reply(fd, "250 queued\r\n") < 0) goto done;
            } else {
              keep("\r", 1);
              keep(&c, 1);
              state = c == '\r' ? CR : TEXT;
            }
            break;
        }
      }
    }
  }
done:
  /* A message cut off by the client does not count. */
  if (out != NULL) {
    fclose(out);
    out = NULL;
  }
}

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "-d") == 0) {
    long ms = atol(argv[2]);
    replyDelay.tv_sec = ms / 1000;
    replyDelay.tv_nsec = (ms % 1000) * 1000000L;
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: sink [-d MILLISECONDS] PORT_FILE STATS_FILE [RECORD_DIR]\n");
    return 2;
  }
  recordDir = argc == 4 ? argv[3] : NULL;
  signal(SIGPIPE, SIG_IGN);
  int server = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(server, (struct sockaddr *)&addr, sizeof addr) < 0 || listen(server, 16) < 0 ||
      getsockname(server, (struct sockaddr *)&addr, &len) < 0) {
    perror("sink");
    return 1;
  }
  /* Written whole under another name first: the reader polls for the file. */
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", argv[1]);
  FILE *f = fopen(tmp, "w");
  if (f == NULL || fprintf(f, "%d\n", ntohs(addr.sin_port)) < 0 || fclose(f) != 0 ||
      rename(tmp, argv[1]) != 0) {
    perror(argv[1]);
    return 1;
  }
  FILE *stats = fopen(argv[2], "a");
  if (stats == NULL) {
    perror(argv[2]);
    return 1;
  }
  for (;;) {
    int fd = accept(server, NULL, NULL);
    if (fd < 0) {
      if (errno == EINTR) continue;
      perror("accept");
      return 1;
    }
    session(fd);
    close(fd);
    fprintf(stats, "session %ld %lld\n", messages, bytes);
    fflush(stats);
  }
}
