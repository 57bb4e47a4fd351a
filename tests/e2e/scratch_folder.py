"""A test case that works in a folder of its own, made for each test and removed after it."""
import os
import shutil
import tempfile
import unittest


class ScratchFolderTest(unittest.TestCase):
    prefix = "kolvane-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
