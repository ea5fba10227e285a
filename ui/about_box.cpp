// filled in by the window work
