/* A native library for the external-call tests: functions of the supported signatures (reals as
   double, strings as const char*, up to 16 arguments, returning a double or a string), and an
   initialisation and a finalisation function whose calls can be read back. */
#include <stdio.h>
#include <string.h>

static char g_text[512];
static double g_state = 0;

double ext_answer(void) { return 42; }
const char* ext_hello(void) { return "hello"; }
const char* ext_nothing(void) { return NULL; }
double ext_half(double x) { return x / 2; }
const char* ext_echo(const char* text) { return text; }
double ext_length_times(const char* text, double n) { return (double)strlen(text) * n; }

const char* ext_mix4(const char* a, double b, const char* c, double d) {
  snprintf(g_text, sizeof g_text, "%s|%g|%s|%g", a, b, c, d);
  return g_text;
}

const char* ext_join4(const char* a, const char* b, const char* c, const char* d) {
  snprintf(g_text, sizeof g_text, "%s%s%s%s", a, b, c, d);
  return g_text;
}

/* Each argument weighted by its place, so a wrong order shows. */
double ext_weigh16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                   double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  return a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5 + a6 * 6 + a7 * 7 + a8 * 8 + a9 * 9 + a10 * 10 + a11 * 11 +
         a12 * 12 + a13 * 13 + a14 * 14 + a15 * 15 + a16 * 16;
}

double ext_weigh5(double a1, double a2, double a3, double a4, double a5) {
  return a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5;
}

/* Both leave a line on the standard output too, for whole-program runs. */
double ext_start(void) {
  g_state = g_state * 10 + 1;
  printf("ext_start ran\n");
  fflush(stdout);
  return 0;
}

double ext_finish(void) {
  g_state = g_state * 10 + 2;
  printf("ext_finish ran\n");
  fflush(stdout);
  return 0;
}
double ext_state(void) { return g_state; }
