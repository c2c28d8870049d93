/* A stand-in for the scanner in the Windows build's tests, told by its
 * environment what to do:
 *   STAND_IN_EXIT=<code>      end with that exit code (0xC000013A: as Ctrl+C
 *                             ends a console program);
 *   STAND_IN_CHILD=<file>     start a copy of itself that writes its host
 *                             process id to <file> and then waits for ever, and
 *                             end with 0 once the file is there. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static int exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

/* The host's process id of this process, as the host's /proc shows it. */
static int host_process_id(void) {
    FILE* stat = fopen("Z:\\proc\\self\\stat", "r");
    int id = 0;
    if (stat == NULL) return 0;
    if (fscanf(stat, "%d", &id) != 1) id = 0;
    fclose(stat);
    return id;
}

/* The child: says who it is, beside and then renamed, and waits. */
static int linger(const char* record) {
    char temporary[MAX_PATH + 8];
    snprintf(temporary, sizeof temporary, "%s.new", record);
    FILE* f = fopen(temporary, "w");
    if (f == NULL) return 2;
    fprintf(f, "%d\n", host_process_id());
    if (fclose(f) != 0 || !MoveFileA(temporary, record)) return 2;
    for (;;) Sleep(INFINITE);
}

static int leave_a_child(const char* record) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(NULL, self, sizeof self) == 0) return 2;
    SetEnvironmentVariableA("STAND_IN_ROLE", "child");
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessA(self, NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) return 2;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    /* Until the child is there: it writes the file or ends. */
    while (!exists(record)) Sleep(10);
    return 0;
}

int main(void) {
    const char* code = getenv("STAND_IN_EXIT");
    const char* record = getenv("STAND_IN_CHILD");
    const char* role = getenv("STAND_IN_ROLE");
    if (code != NULL) ExitProcess((UINT)strtoul(code, NULL, 0));
    if (record != NULL && role != NULL) return linger(record);
    if (record != NULL) return leave_a_child(record);
    return 2;
}
