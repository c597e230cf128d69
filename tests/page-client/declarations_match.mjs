// Every module of the page client exports exactly the values its declarations name, and each declared class
// or object has exactly the methods its JavaScript has. A declared export the module lacks type-checks but
// fails to load in the browser.
// Usage: node declarations_match.mjs <typescript package folder> <page folder>
import { createRequire } from "node:module";
import { readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [typescriptFolder, pageFolder] = process.argv.slice(2).map((folder) => resolve(folder));
const ts = createRequire(join(typescriptFolder, "package.json"))("typescript");

const modules = ["kelvo", ...readdirSync(join(pageFolder, "kelvo"))
  .filter((name) => name.endsWith(".js"))
  .map((name) => "kelvo/" + name.slice(0, -3))];
const program = ts.createProgram(modules.map((name) => join(pageFolder, name + ".d.ts")), {
  strict: true, noEmit: true, target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ES2022,
  moduleResolution: ts.ModuleResolutionKind.Bundler, lib: ["lib.es2022.d.ts", "lib.dom.d.ts"],
});
const checker = program.getTypeChecker();

const failures = [];
function compare(what, declared, actual) {
  const missing = [...declared].filter((name) => !actual.has(name)).sort();
  const undeclared = [...actual].filter((name) => !declared.has(name)).sort();
  if (missing.length) failures.push(`${what}: declared but missing in the JavaScript: ${missing.join(", ")}`);
  if (undeclared.length) failures.push(`${what}: in the JavaScript but not declared: ${undeclared.join(", ")}`);
}

const resolved = (symbol) => (symbol.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(symbol) : symbol);
const isMethod = (symbol) => (resolved(symbol).flags & ts.SymbolFlags.Method) !== 0;

// Methods and accessors along a prototype chain, up to the plain object's.
function chainMembers(object, stop) {
  const names = new Set();
  for (let link = object; link && link !== stop; link = Object.getPrototypeOf(link)) {
    for (const name of Object.getOwnPropertyNames(link)) {
      if (!["constructor", "length", "name", "prototype"].includes(name)) names.add(name);
    }
  }
  return names;
}

// Declared methods must exist; every method or accessor of the JavaScript must be declared. Declared data
// properties may be fields the constructor sets, which no prototype shows.
function compareMembers(what, declaredSymbols, actual) {
  const declared = new Set(declaredSymbols.map((symbol) => symbol.name));
  const methods = new Set(declaredSymbols.filter(isMethod).map((symbol) => symbol.name));
  compare(what, methods, new Set([...actual].filter((name) => methods.has(name) || !declared.has(name))));
}

for (const name of modules) {
  const source = program.getSourceFile(join(pageFolder, name + ".d.ts"));
  const module = await import(pathToFileURL(join(pageFolder, name + ".js")));
  const exports = checker.getExportsOfModule(checker.getSymbolAtLocation(source));
  const values = exports.filter((symbol) => resolved(symbol).flags & ts.SymbolFlags.Value);
  compare(name + ".js exports", new Set(values.map((symbol) => symbol.name)), new Set(Object.keys(module)));

  for (const symbol of values) {
    const value = module[symbol.name];
    const target = resolved(symbol);
    if (target.flags & ts.SymbolFlags.Class && typeof value === "function") {
      compareMembers(`${name}.js ${symbol.name} instances`,
                     checker.getPropertiesOfType(checker.getDeclaredTypeOfSymbol(target)),
                     chainMembers(value.prototype, Object.prototype));
      compareMembers(`${name}.js ${symbol.name} statics`,
                     checker.getPropertiesOfType(checker.getTypeOfSymbol(target)).filter((s) => s.name !== "prototype"),
                     chainMembers(value, Function.prototype));
    } else if (typeof value === "object" && value !== null) {
      const declared = checker.getPropertiesOfType(checker.getTypeOfSymbol(target)).map((s) => s.name);
      compare(`${name}.js ${symbol.name} members`, new Set(declared), new Set(Object.keys(value)));
    }
  }
}

if (failures.length) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log(`declarations match the JavaScript of ${modules.length} modules`);
