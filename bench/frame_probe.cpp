// An LD_PRELOAD library that watches a run of brjny from outside, for bench/measure: it passes
// every call it sees on to the real function (dlsym RTLD_NEXT) and notes, in CLOCK_MONOTONIC
// nanoseconds,
//   - the start-up steps: Resource.dll opened and closed, the first picture file opened, SDL_Init,
//     the renderer made, and the first drawing call of the first frame;
//   - every presented frame: when it began (its clear), when it was presented, the process's CPU
//     time then, and each picture copied into it with its alpha factor.
// Pictures are told apart by their pixel buffers (a Surface keeps its own for the whole run),
// numbered in the order they are first uploaded. The notes go to $FRAME_PROBE_LOG when the process
// ends normally (SDL turns SIGTERM into a quit event), with the peak resident set size.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

char log_text[1 << 22];  // no allocation inside the hooks
std::size_t log_used = 0;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  if (log_used >= sizeof log_text) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(log_text + log_used, sizeof log_text - log_used, format, args);
  va_end(args);
  if (n > 0) log_used = std::min(sizeof log_text, log_used + static_cast<std::size_t>(n));
}

long long clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
long long now() { return clock_ns(CLOCK_MONOTONIC); }

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool ends_with(const char* text, const char* tail) {
  const std::size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// --- files: the start-up steps before SDL

int dll_fd = -1;
bool dll_seen = false, picture_seen = false;

void opened(const char* path, int fd) {
  if (fd < 0 || path == nullptr) return;
  if (!dll_seen && ends_with(path, "Resource.dll")) {
    dll_seen = true;
    dll_fd = fd;
    note("mark dll_open %lld\n", now());
  } else if (dll_seen && !picture_seen && ends_with(path, ".jpg")) {
    picture_seen = true;
    note("mark picture_open %lld\n", now());
  }
}

// --- SDL: textures live for one drawing call, pictures for the run

struct Texture {
  SDL_Texture* texture;
  int w, h, picture;
  Uint8 alpha;
};
Texture textures[16];
const void* pictures[16];
int picture_count = 0;
bool frame_started = false;
long long frame_start = 0;  // 0 until the frame's first drawing call
char frame_draws[512];
std::size_t frame_used = 0;

Texture* find_texture(SDL_Texture* t) {
  for (Texture& x : textures) {
    if (x.texture == t && t != nullptr) return &x;
  }
  return nullptr;
}

}  // namespace

extern "C" {

// brjny reads its files through open (it never calls open64).
int open(const char* path, int flags, ...) {
  mode_t mode = 0;  // there only when the flags create a file
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static auto fn = real<int (*)(const char*, int, ...)>("open");
  const int fd = fn(path, flags, mode);
  opened(path, fd);
  return fd;
}

int close(int fd) {
  static auto fn = real<int (*)(int)>("close");
  if (fd == dll_fd && fd >= 0) {
    dll_fd = -1;
    note("mark dll_closed %lld\n", now());
  }
  return fn(fd);
}

int SDL_Init(Uint32 flags) {
  static auto fn = real<int (*)(Uint32)>("SDL_Init");
  note("mark sdl_init %lld\n", now());
  return fn(flags);
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  static auto fn = real<SDL_Renderer* (*)(SDL_Window*, int, Uint32)>("SDL_CreateRenderer");
  SDL_Renderer* renderer = fn(window, index, flags);
  SDL_RendererInfo info{};
  if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) note("renderer %s\n", info.name);
  note("mark renderer %lld\n", now());
  return renderer;
}

int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  static auto fn = real<int (*)(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8)>("SDL_SetRenderDrawColor");
  // Each frame begins by clearing, and the clear begins with the draw colour.
  if (frame_start == 0) frame_start = now();
  if (!frame_started) {
    frame_started = true;
    note("mark first_draw %lld\n", frame_start);
  }
  return fn(renderer, r, g, b, a);
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
  static auto fn = real<SDL_Texture* (*)(SDL_Renderer*, Uint32, int, int, int)>("SDL_CreateTexture");
  SDL_Texture* texture = fn(renderer, format, access, w, h);
  if (texture != nullptr) {
    for (Texture& x : textures) {
      if (x.texture == nullptr) {
        x = {texture, w, h, -1, 255};
        break;
      }
    }
  }
  return texture;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  static auto fn = real<int (*)(SDL_Texture*, const SDL_Rect*, const void*, int)>("SDL_UpdateTexture");
  if (Texture* x = find_texture(texture)) {
    int id = 0;
    while (id < picture_count && pictures[id] != pixels) ++id;
    if (id == picture_count && picture_count < 16) {
      pictures[picture_count++] = pixels;
      note("picture %d %d %d\n", id, x->w, x->h);
    }
    x->picture = id;
  }
  return fn(texture, rect, pixels, pitch);
}

int SDL_SetTextureAlphaMod(SDL_Texture* texture, Uint8 alpha) {
  static auto fn = real<int (*)(SDL_Texture*, Uint8)>("SDL_SetTextureAlphaMod");
  if (Texture* x = find_texture(texture)) x->alpha = alpha;
  return fn(texture, alpha);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* target) {
  static auto fn = real<int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*)>("SDL_RenderCopy");
  const int rc = fn(renderer, texture, source, target);
  const Texture* x = find_texture(texture);
  if (rc == 0 && x != nullptr && frame_used < sizeof frame_draws) {
    const int n = std::snprintf(frame_draws + frame_used, sizeof frame_draws - frame_used, " %d:%d", x->picture,
                                x->alpha);
    if (n > 0) frame_used = std::min(sizeof frame_draws, frame_used + static_cast<std::size_t>(n));
  }
  return rc;
}

void SDL_DestroyTexture(SDL_Texture* texture) {
  static auto fn = real<void (*)(SDL_Texture*)>("SDL_DestroyTexture");
  if (Texture* x = find_texture(texture)) x->texture = nullptr;
  fn(texture);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static auto fn = real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  fn(renderer);
  note("frame %lld %lld %lld%.*s\n", frame_start, now(), clock_ns(CLOCK_PROCESS_CPUTIME_ID),
       static_cast<int>(frame_used), frame_draws);
  frame_used = 0;
  frame_start = 0;
}

}  // extern "C"

namespace {

__attribute__((destructor)) void write_log() {
  const char* path = std::getenv("FRAME_PROBE_LOG");
  if (path == nullptr) return;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      long kib = 0;
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) note("rss_peak_kib %ld\n", kib);
    }
    std::fclose(status);
  }
  if (FILE* out = std::fopen(path, "w")) {
    std::fwrite(log_text, 1, log_used, out);
    std::fclose(out);
  }
}

}  // namespace
