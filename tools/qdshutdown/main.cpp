// qdshutdown: signals the named shutdown event that every running server of this user waits
// on. The event is made readable and writable by its owner only, so that no other user can stop
// the servers.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool clear = argc > 1 && std::strcmp(argv[1], "--clear") == 0;
  if (argc > 1 && !clear) {
    std::fprintf(stderr, "usage: qdshutdown [--clear]\n"
                         "  signals the servers' shutdown event; --clear removes it\n");
    return 2;
  }
  const char* name = "/Zeltovane_SHUTDOWN_EVENT";
  if (clear) return sem_unlink(name) == 0 ? 0 : 1;
  umask(077);
  sem_t* event = sem_open(name, O_CREAT, S_IRUSR | S_IWUSR, 0);
  if (event == SEM_FAILED) {
    std::perror("qdshutdown: sem_open");
    return 1;
  }
  const int posted = sem_post(event);
  sem_close(event);
  if (posted != 0) {
    std::perror("qdshutdown: sem_post");
    return 1;
  }
  return 0;
}
