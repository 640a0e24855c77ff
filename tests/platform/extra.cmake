# The terminal backend's output is checked in libvterm, an in-process terminal
# emulator; openpty comes from libutil.
target_link_libraries(test_platform PRIVATE vterm util)
