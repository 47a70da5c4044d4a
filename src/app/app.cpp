// The application frame: start-up, lifecycle, scenes, sound, screen helpers.
