"""tvnkeys in a real terminal: key codes, line drawing, idle CPU, restore."""
import sys
import time
import unittest

from tvn_tmux import Session, bin_path


class TvnKeys(unittest.TestCase):
    def start(self):
        s = Session(bin_path("tvnkeys"), env={"TVNDISP": ""})
        self.addCleanup(s.close)
        s.wait_for("press keys")
        return s

    def test_keys_read_back_as_codes(self):
        s = self.start()
        # tmux key name -> key code (IBM function-key layout leaves F1 alone)
        for name, code in [("F1", "3B00"), ("Up", "4800"), ("PageDown", "5100"),
                           ("M-a", "1E00"), ("Escape", "001B"), ("Home", "4700"),
                           ("DC", "5300"), ("C-Left", "7300"), ("BSpace", "0008"),
                           ("S-F1", "5400"), ("M-F1", "6800"), ("C-F1", "5E00"),
                           ("S-F5", "5800"), ("M-F10", "7100")]:
            s.keys(name)
            s.wait_for("Key 0x" + code)

    def test_box_drawing_characters(self):
        s = self.start()
        screen = s.capture()
        self.assertEqual(screen[2][10], "\u2554")
        self.assertEqual(screen[2][69], "\u2557")
        self.assertEqual(screen[9][10], "\u255a")
        self.assertEqual(screen[3][10], "\u2551")
        self.assertEqual(screen[2][11:69], "\u2550" * 58)
        colours = "\n".join(s.capture(escapes=True))
        self.assertIn("tvnkeys", colours)

    def test_waiting_for_a_key_uses_no_cpu(self):
        s = self.start()
        pid = s.pid()
        before = s.cpu_seconds(pid)
        time.sleep(5)
        used = s.cpu_seconds(pid) - before
        self.assertLess(used, 0.1)

    def test_terminal_restored_after_exit(self):
        s = self.start()
        s.keys("q")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)
        text = s.text()
        self.assertNotIn("press keys", text)  # back from the alternate screen
        self.assertIn(" icanon", text)
        self.assertIn(" echo", text)
        self.assertNotIn("-icanon", text)

    def test_terminal_restored_after_fatal_signal(self):
        # Every signal that ends the program by default: the terminal comes
        # back cooked and off the alternate screen, and the signal still ends it.
        import os, signal
        fatal = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGUSR1, signal.SIGUSR2,
                 signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGRTMIN + 2]
        for sig in fatal:
            with self.subTest(signal=sig):
                s = self.start()
                os.kill(s.pid(), sig)
                self.assertTrue(s.wait_exit())
                self.assertEqual(s.exit_status(), 128 + sig)
                text = s.text()
                self.assertNotIn("press keys", text)
                self.assertNotIn("-icanon", text)
                self.assertIn(" icanon", text)
                s.close()

    def test_pipe_and_file_size_signals_are_ignored(self):
        # Writes fail with EPIPE and EFBIG instead: the program goes on.
        import os, signal
        s = self.start()
        for sig in (signal.SIGPIPE, signal.SIGXFSZ):
            os.kill(s.pid(), sig)
        time.sleep(0.3)
        self.assertFalse(s.wait_exit(0.2))
        s.keys("F1")
        s.wait_for("Key 0x3B00")
        s.keys("q")
        self.assertTrue(s.wait_exit())
        self.assertEqual(s.exit_status(), 0)

if __name__ == "__main__":
    unittest.main(verbosity=2)
