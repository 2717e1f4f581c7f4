function x = with_threads(n, f)
%WITH_THREADS  f() with SPK_THREADS set to n for the call, and the setting before restored.
  old = getenv('SPK_THREADS');
  setenv('SPK_THREADS', sprintf('%d', n));
  x = f();
  setenv('SPK_THREADS', old);
end
