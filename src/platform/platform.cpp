// Stand-ins for the native SDKs live in this folder.
