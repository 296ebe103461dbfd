/* A core library with only two of the five exports. */
__attribute__((visibility("default"))) void setupOnce(void *api) { (void)api; }

__attribute__((visibility("default"))) char *setup(char *baseDir, char *workingDir, char *tempDir,
                                                   long long statusPort, unsigned char flag)
{
    (void)baseDir; (void)workingDir; (void)tempDir; (void)statusPort; (void)flag;
    static char empty[1] = "";
    return empty;
}
