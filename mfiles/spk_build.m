function outdir = spk_build(varargin)
%SPK_BUILD  Builds the compiled kernels with the host's own mex, rebuilding only what changed.
%   SPK_BUILD() compiles every plug-in listed in gateway/plugins.def into build/mex of the
%   source tree, with the help text plugins/<name>.m copied beside each module. The kernels,
%   the gateway frame and the MEX back end are compiled once into object files (build/mex/obj)
%   and linked into every module. The sources and compile flags are those of the build manifest
%   gateway/build-manifest.txt, which every build of the modules reads.
%
%   SPK_BUILD(OUTDIR) or SPK_BUILD('outdir', OUTDIR) writes the modules to OUTDIR.
%   SPK_BUILD(..., 'verbose', true) shows every compiler command and its output.
%   SPK_BUILD(..., 'force', true) rebuilds everything.
%   SPK_BUILD(..., 'source', DIR) builds the source tree at DIR (default: the folder above
%   the one holding this file).
%   OUTDIR = SPK_BUILD(...) returns the folder of the modules; SPK_SETUP(OUTDIR) puts it on
%   the path.
%
%   An object is rebuilt when it is older than its source or than any header the source
%   includes (directly or not); a module when it is older than any of its objects; a help
%   file when it is older than plugins/<name>.m.
%
%   In Octave the compiler is mkoctfile --mex (Octave's mex), which needs the package
%   octave-dev on Debian. In MATLAB it is MATLAB's mex with -R2017b, -c, -outdir and
%   -output; the MATLAB path has not been run here (MATLAB was not available).
%
%   The installed Octave package (pkg install) holds its modules, built when it was installed,
%   and no source tree: there SPK_BUILD needs 'source', DIR and says so.
%
%   Errors: "spk:build:noSource" (no source tree), "spk:build:noDevFiles" (Octave's
%   development files are missing), "spk:build:noCompiler" (no C++ compiler),
%   "spk:build:compile" (a compiler or linker call failed; its output is in the message).
%
%   See also SPK_SETUP.

  opts = parse_options(varargin);
  root = opts.source;
  if ~exist(fullfile(root, 'gateway', 'plugins.def'), 'file')
    if in_package()
      error('spk:build:noSource', ['spk_build: the installed package spk holds no source ' ...
            'tree: pkg install built its modules (%s); to build the .mex modules, give a ' ...
            'source tree: spk_build(''source'', DIR)'], module_folder());
    end
    error('spk:build:noSource', ...
          'spk_build: no source tree at %s (gateway/plugins.def is missing)', root);
  end
  outdir = opts.outdir;
  if isempty(outdir)
    outdir = fullfile(root, 'build', 'mex');
  end
  is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if is_octave
    check_octave_tools();
  end

  manifest = read_manifest(root);
  names = plugin_names(root, manifest);
  objdir = fullfile(outdir, 'obj');
  ensure_dir(outdir);

  if ispc() && ~is_octave
    objext = '.obj';
  else
    objext = '.o';
  end
  if is_octave
    modext = 'mex';
  else
    modext = mexext();
  end

  % The shared objects: every kernel, the frame, the catalogue and the MEX back end.
  shared = [matching(root, manifest.core_sources), manifest.frame_sources, manifest.mex_sources];

  deps = containers.Map();
  t0 = tic();
  ncompiled = 0;
  shared_obj = cell(size(shared));
  for k = 1:numel(shared)
    [shared_obj{k}, did] = compile_one(root, shared{k}, objdir, objext, is_octave, manifest, opts, deps);
    ncompiled = ncompiled + did;
  end

  nlinked = 0;
  for k = 1:numel(names)
    src = fullfile('plugins', [names{k} '.cpp']);
    [obj, did] = compile_one(root, src, objdir, objext, is_octave, manifest, opts, deps);
    ncompiled = ncompiled + did;
    target = fullfile(outdir, [names{k} '.' modext]);
    if opts.force || ~newer_than_any(target, [{obj}, shared_obj])
      link_one(names{k}, obj, shared_obj, outdir, target, is_octave, opts);
      nlinked = nlinked + 1;
    end
    helpsrc = fullfile(root, 'plugins', [names{k} '.m']);
    helpdst = fullfile(outdir, [names{k} '.m']);
    if exist(helpsrc, 'file') && (opts.force || mtime(helpdst) < mtime(helpsrc))
      copyfile(helpsrc, helpdst);
    end
  end
  if nlinked == 0 && ncompiled == 0
    fprintf('spk_build: %d modules in %s are up to date\n', numel(names), outdir);
  else
    fprintf('spk_build: compiled %d sources, linked %d of %d modules into %s (%.1f s)\n', ...
            ncompiled, nlinked, numel(names), outdir, toc(t0));
  end
  if nargout == 0
    clear outdir;
  end
end

function opts = parse_options(args)
  here = fileparts(mfilename('fullpath'));
  opts = struct('outdir', '', 'verbose', false, 'force', false, 'source', fileparts(here));
  if ~isempty(args) && ischar(args{1}) && ~any(strcmpi(args{1}, fieldnames(opts)))
    opts.outdir = args{1};
    args = args(2:end);
  end
  if mod(numel(args), 2) ~= 0
    error('spk:build:options', 'spk_build: options come in name, value pairs');
  end
  for k = 1:2:numel(args)
    name = lower(args{k});
    if ~ischar(name) || ~isfield(opts, name)
      error('spk:build:options', 'spk_build: unknown option "%s"', num2str(args{k}));
    end
    opts.(name) = args{k + 1};
  end
  for name = {'outdir', 'source'}
    v = opts.(name{1});
    if ~ischar(v) || size(v, 1) > 1
      error('spk:build:options', 'spk_build: %s must be a folder name (a row of characters)', name{1});
    end
  end
  for name = {'verbose', 'force'}
    v = opts.(name{1});
    if ~((islogical(v) || isnumeric(v)) && isscalar(v) && isreal(v) && ~isnan(v))
      error('spk:build:options', 'spk_build: %s must be true or false', name{1});
    end
  end
  opts.verbose = logical(opts.verbose);
  opts.force = logical(opts.force);
  opts.source = absolute(opts.source);
  if ~isempty(opts.outdir)
    opts.outdir = absolute(opts.outdir);
  end
end

% True when this file is the installed Octave package's (pkg install writes packinfo/ beside it).
function yes = in_package()
  yes = exist(fullfile(fileparts(mfilename('fullpath')), 'packinfo', 'DESCRIPTION'), 'file') ~= 0;
end

function d = module_folder()
  d = fileparts(which('spk_mtimes'));
  if isempty(d)
    d = 'not loaded: pkg load spk';
  end
end

function p = absolute(p)
  if ~(numel(p) >= 1 && (p(1) == '/' || p(1) == '\')) && ~(numel(p) >= 2 && p(2) == ':')
    p = fullfile(pwd(), p);
  end
end

function check_octave_tools()
  % mkoctfile and mex.h come with octave-dev; the compiler it calls with g++.
  incdir = '';
  try
    incdir = __octave_config_info__('octincludedir');
  catch
  end
  st = system('command -v mkoctfile >/dev/null 2>&1');  % the status is system's first output
  if st ~= 0 || isempty(incdir) || ~exist(fullfile(incdir, 'mex.h'), 'file')
    error('spk:build:noDevFiles', ['spk_build: Octave''s development files are missing ' ...
          '(mkoctfile, mex.h): install octave-dev (apt-get install octave-dev)']);
  end
  cxx = strtrim(mkoctfile('-p', 'CXX'));
  words = strsplit(cxx, ' ');
  st = system(sprintf('command -v %s >/dev/null 2>&1', words{1}));
  if isempty(cxx) || st ~= 0
    error('spk:build:noCompiler', ['spk_build: no C++ compiler (mkoctfile uses "%s"): ' ...
          'install g++ (apt-get install g++)'], cxx);
  end
end

function m = read_manifest(root)
  % the settings of gateway/build-manifest.txt ("name = words" lines), each a cell of its words
  text = fileread(fullfile(root, 'gateway', 'build-manifest.txt'));
  tok = regexp(text, '^([a-z_]+) *=([^\r\n]*)', 'tokens', 'lineanchors');
  m = struct();
  for k = 1:numel(tok)
    m.(tok{k}{1}) = regexp(tok{k}{2}, '\S+', 'match');
  end
end

function names = plugin_names(root, manifest)
  % the group of plugin_line in every line of plugin_list that matches it
  text = fileread(fullfile(root, manifest.plugin_list{1}));
  tok = regexp(text, manifest.plugin_line{1}, 'tokens', 'lineanchors');
  names = cellfun(@(t) t{1}, tok, 'UniformOutput', false);
end

function files = matching(root, patterns)
  % the files (relative to root) that match each pattern, in the order dir gives them
  files = {};
  for k = 1:numel(patterns)
    found = dir(fullfile(root, patterns{k}));
    for j = 1:numel(found)
      files{end+1} = fullfile(fileparts(patterns{k}), found(j).name); %#ok<AGROW>
    end
  end
end

function ensure_dir(d)
  if ~exist(d, 'dir')
    [ok, msg] = mkdir(d);
    if ~ok
      error('spk:build:outdir', 'spk_build: cannot create %s: %s', d, msg);
    end
  end
end

function t = mtime(f)
  % modification time in days, -Inf when the file is missing
  d = dir(f);
  if isempty(d)
    t = -Inf;
  else
    t = d(1).datenum;
  end
end

function up = newer_than_any(target, inputs)
  % true when target exists and is not older than any input
  tt = mtime(target);
  up = tt > -Inf;
  for k = 1:numel(inputs)
    if mtime(inputs{k}) > tt
      up = false;
      return;
    end
  end
end

function hs = headers_of(root, rel, incdirs, deps)
  % every project header rel includes, directly or through other headers (memoised), looked up
  % as the compiler does: beside the includer, then in the include folders (relative to root)
  if isKey(deps, rel)
    hs = deps(rel);
    return;
  end
  deps(rel) = {};  % guards against include cycles
  hs = {};
  f = fullfile(root, rel);
  if exist(f, 'file')
    inc = regexp(fileread(f), '(?m)^\s*#\s*include\s*"([^"]+)"', 'tokens');
    for k = 1:numel(inc)
      for d = [{fileparts(rel)}, incdirs]
        h = fullfile(d{1}, inc{k}{1});
        if exist(fullfile(root, h), 'file')
          hs = [hs, {h}, headers_of(root, h, incdirs, deps)]; %#ok<AGROW>
          break;
        end
      end
    end
  end
  hs = unique(hs);
  deps(rel) = hs;
end

function [obj, did] = compile_one(root, rel, objdir, objext, is_octave, manifest, opts, deps)
  [sub, name] = fileparts(rel);
  obj = fullfile(objdir, sub, [name objext]);
  did = false;
  incdirs = [{''}, manifest.mex_includes];  % the root, then the back end's folders
  inputs = [{rel}, headers_of(root, rel, incdirs, deps)];
  inputs = cellfun(@(h) fullfile(root, h), inputs, 'UniformOutput', false);
  if ~opts.force && newer_than_any(obj, inputs)
    return;
  end
  ensure_dir(fullfile(objdir, sub));
  src = fullfile(root, rel);
  includes = cellfun(@(d) ['-I' fullfile(root, d)], incdirs, 'UniformOutput', false);
  cxxstd = manifest.cxx_standard{1};
  flags = [{['-std=c++' cxxstd]}, manifest.inhost_cxxflags, manifest.mex_cxxflags];
  if is_octave
    % One source per call, the object named with -o: Octave's mex takes no -outdir.
    old = getenv('CXXFLAGS');
    setenv('CXXFLAGS', strjoin(flags, ' '));
    [out, st] = run_compiler(is_octave, [{'--mex', '-c'}, includes, {src, '-o', obj}], opts);
    setenv('CXXFLAGS', old);
  else
    % MATLAB's documented mex (untested here): -c and -outdir name the object folder.
    args = [{'-R2017b', '-c'}, includes, {src, '-outdir', fullfile(objdir, sub)}];
    if ispc()
      % MSVC: the standard, and the defines and optimisation of the in-host flags, with a slash
      msvc = regexprep(manifest.inhost_cxxflags(~cellfun(@isempty, ...
                       regexp(manifest.inhost_cxxflags, '^-[DO]'))), '^-', '/');
      args = [args, {strjoin([{'COMPFLAGS=$COMPFLAGS', ['/std:c++' cxxstd]}, msvc], ' ')}];
    else
      args = [args, {strjoin([{'CXXFLAGS=$CXXFLAGS'}, flags], ' ')}];
    end
    [out, st] = run_compiler(is_octave, args, opts);
  end
  report(rel, out, st, opts);
  did = true;
end

function link_one(name, obj, shared_obj, outdir, target, is_octave, opts)
  if is_octave
    args = [{'--mex', '-o', target, obj}, shared_obj];
  else
    % untested here: MATLAB's mex links objects given as inputs into -output in -outdir
    args = [{'-R2017b', '-output', name, '-outdir', outdir, obj}, shared_obj];
  end
  [out, st] = run_compiler(is_octave, args, opts);
  report([name ' (link)'], out, st, opts);
  if ~exist(target, 'file')
    error('spk:build:compile', 'spk_build: linking %s gave no %s', name, target);
  end
end

function [out, st] = run_compiler(is_octave, args, opts)
  % Octave's mkoctfile, or MATLAB's mex, which raises on failure (its messages go to the
  % command window); verbose shows every command.
  if is_octave
    if opts.verbose
      args = [{'--verbose'}, args];
    end
    [out, st] = mkoctfile(args{:});
    return;
  end
  if opts.verbose
    args = [{'-v'}, args];
  end
  out = '';
  st = 0;
  try
    mex(args{:});
  catch err
    out = err.message;
    st = 1;
  end
end

function report(what, out, st, opts)
  if opts.verbose && ~isempty(out)
    fprintf('%s\n', out);
  end
  if st ~= 0
    error('spk:build:compile', 'spk_build: building %s failed:\n%s', what, out);
  end
  fprintf('  built %s\n', what);
end

%!error id=spk:build:options spk_build ('outdir')
%!error id=spk:build:options spk_build ('threads', 4)
%!error id=spk:build:options spk_build ('outdir', 1:3)
%!error id=spk:build:options spk_build ('force', {})
%!error <no source tree> spk_build ('source', tempname ())
%!test
%! ## where no source tree is, the refusal says why: in the installed package, that pkg
%! ## install built the modules; elsewhere, which file is missing
%! here = fileparts (which ('spk_build'));
%! if (exist (fullfile (here, 'packinfo', 'DESCRIPTION'), 'file'))
%!   call = @() spk_build ();
%!   why = 'the installed package spk holds no source tree: pkg install built its modules';
%! else
%!   call = @() spk_build ('source', here);
%!   why = ['no source tree at ' here ' (gateway/plugins.def is missing)'];
%! end
%! try
%!   call ();
%!   error ('spk_build built without a source tree');
%! catch err
%!   assert (err.identifier, 'spk:build:noSource');
%!   assert (! isempty (strfind (err.message, why)), err.message);
%! end
