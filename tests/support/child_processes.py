"""The programs a scripted suite starts (a service, a compositor, the client), ended
together when it is over, the last started first."""

import subprocess


class ChildProcesses:
    def __init__(self):
        self._started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self._started.append(process)
        return process

    def stop_all(self, grace=10):
        """SIGTERM to each one still running, SIGKILL to one that outlives `grace` seconds."""
        for process in reversed(self._started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(grace)
                except subprocess.TimeoutExpired:
                    process.kill()
